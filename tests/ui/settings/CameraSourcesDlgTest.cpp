// 摄像头设置: the dialog that stores each camera's source, its motion
// sensitivity and zones, and passwords that never show.
#include "AddressSecrets.h"
#include "CameraSources.h"
#include "CameraSourcesDlg.h"
#include "capture/CaptureTestSupport.h"
#include "MotionZones.h"
#include "MotionZonesDlg.h"
#include "ZoneCanvas.h"
#include "ui/ModalAnswerer.h"
#include "capture/NetworkCameras.h"
#include "Settings.h"
#include "store/TempDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

class CameraSourcesDlgTest : public TempDatabaseTest {
protected:
    static void WaitForStatus(CCameraSourcesDlg& dlg, const QString& prefix)
    {
        for (int i = 0; i < 400 && !dlg.Status()->text().startsWith(prefix); ++i)
            Pump(20);
    }
};

TEST_F(CameraSourcesDlgTest, OkStoresTheFourSourcesAndTellsWhichChanged)
{
    WriteSetting(CameraSourceKey(2), "rtsp:rtsp://h/s");
    WriteSetting(MotionSettingKey(1), "high");
    WriteSetting(MotionSettingKey(3), "sometimes");  // unreadable: medium
    CCameraSourcesDlg dlg;
    EXPECT_EQ(dlg.SourceBox(0)->currentText(), QStringLiteral("自动"));
    EXPECT_EQ(dlg.SourceBox(2)->currentText(), QStringLiteral("rtsp://h/s"));
    const QString shownMotion[] = {QStringLiteral("中"), QStringLiteral("高"), QStringLiteral("中"), QStringLiteral("中")};
    for (int position = 0; position < 4; ++position)
        EXPECT_EQ(dlg.MotionBox(position)->currentText(), shownMotion[position]) << position;
    dlg.SourceBox(0)->setEditText(QStringLiteral("http://192.0.2.9/video.mjpg"));
    dlg.SourceBox(2)->setEditText(QStringLiteral("自动"));
    dlg.MotionBox(2)->setCurrentText(QStringLiteral("关"));
    dlg.OnOK();
    EXPECT_EQ(ReadSetting(MotionSettingKey(2)), "off");
    EXPECT_EQ(ReadSetting(MotionSettingKey(3)), "medium");
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Changed(), (std::vector<int>{0, 2}));
    EXPECT_EQ(ReadSetting(CameraSourceKey(0)), "mpjpeg:http://192.0.2.9/video.mjpg");
    EXPECT_EQ(ReadSetting(CameraSourceKey(2)), "");
    EXPECT_EQ(ReadCameraSource(2), std::nullopt);

    WriteSetting(CameraSourceKey(3), "rtsp:rtsp://admin:secret@h/s");
    CCameraSourcesDlg shown;
    EXPECT_EQ(shown.SourceBox(3)->currentText(), QStringLiteral("rtsp://admin:***@h/s")) << "the password hidden";
    shown.OnOK();
    EXPECT_EQ(ReadSetting(CameraSourceKey(3)), "rtsp:rtsp://admin:secret@h/s") << "and kept when untouched";
    EXPECT_TRUE(shown.Changed().empty());

    CCameraSourcesDlg moved;  // the camera got a new address; its password is the same
    moved.SourceBox(3)->setEditText(QStringLiteral("rtsp://admin:***@h2:8554/s"));
    moved.OnOK();
    EXPECT_EQ(ReadSetting(CameraSourceKey(3)), "rtsp:rtsp://admin:secret@h2:8554/s") << "*** keeps the stored password";

    CCameraSourcesDlg bad;
    bad.SourceBox(1)->setEditText(QStringLiteral("not a camera"));
    QTimer::singleShot(200, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->accept();
    });
    bad.OnOK();
    EXPECT_NE(bad.result(), QDialog::Accepted);
    EXPECT_EQ(ReadSetting(CameraSourceKey(1)), "") << "nothing stored";
}

TEST_F(CameraSourcesDlgTest, TheTestShowsAPictureOrTheErrorWithoutThePassword)
{
    CCameraSourcesDlg dlg;
    dlg.SourceBox(0)->setEditText(QStringLiteral("lavfi:testsrc2=size=160x120:rate=25"));
    dlg.OnTest(0);
    WaitForStatus(dlg, QStringLiteral("连接成功"));
    EXPECT_TRUE(dlg.Status()->text().startsWith(QStringLiteral("连接成功：160 × 120"))) << dlg.Status()->text().toStdString();
    EXPECT_FALSE(dlg.Preview()->pixmap().isNull());

    const int port = FreeLoopbackPort();  // nothing listens there
    dlg.SourceBox(1)->setEditText(QStringLiteral("rtsp://admin:secret@127.0.0.1:%1/live").arg(port));
    dlg.OnTest(1);
    EXPECT_FALSE(dlg.Status()->text().contains(QStringLiteral("secret"))) << dlg.Status()->text().toStdString();
    WaitForStatus(dlg, QStringLiteral("没有图像"));
    EXPECT_TRUE(dlg.Status()->text().startsWith(QStringLiteral("没有图像")));
    EXPECT_TRUE(dlg.Preview()->pixmap().isNull());
}

// Zones are drawn on the camera's picture by dragging and taken away by a
// right click; 确定 of the zones hands them to the settings, whose 确定
// stores them; 取消 of either keeps what was stored.
TEST_F(CameraSourcesDlgTest, ZonesDrawnOnThePictureAreStoredWithTheSettings)
{
    WriteSetting(MotionZoneKey(1), "50,50,10,10");
    const auto drawAndRemove = [](QDialog* dialog) {
        auto* zones = qobject_cast<CMotionZonesDlg*>(dialog);
        ASSERT_NE(zones, nullptr);
        CZoneCanvas* canvas = zones->Canvas();
        const auto at = [canvas](double x, double y) {
            return QPoint(static_cast<int>(x * canvas->width() / 100), static_cast<int>(y * canvas->height() / 100));
        };
        QTest::mouseClick(canvas, Qt::RightButton, Qt::NoModifier, at(55, 55));
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, at(10, 10));
        QTest::mouseMove(canvas, at(20, 20));
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, at(30, 30));
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, at(70, 70));  // a click draws nothing
        zones->accept();
    };
    const struct {
        const char* what;
        ModalAnswerer::Hook answer;
        bool settingsOk;
        const char* stored;
        const char* button;
    } cases[] = {
        {"drawn, one taken away, then OK twice", drawAndRemove, true, "10,10,20,20", "区域 1"},
        {"the zones' cancel keeps them", [](QDialog*) {}, true, "50,50,10,10", "区域 1"},
        {"the settings' cancel keeps them", drawAndRemove, false, "50,50,10,10", "区域 1"},
    };
    for (const auto& c : cases) {
        WriteSetting(MotionZoneKey(1), "50,50,10,10");
        CCameraSourcesDlg dlg;
        EXPECT_EQ(dlg.ZonesButton(1)->text(), QStringLiteral("区域 1")) << c.what;
        EXPECT_EQ(dlg.ZonesButton(0)->text(), QStringLiteral("区域")) << c.what;
        {
            ModalAnswerer answerer(c.answer);
            dlg.OnZones(1);
        }
        EXPECT_EQ(dlg.ZonesButton(1)->text(), QString::fromUtf8(c.button)) << c.what;
        if (c.settingsOk)
            dlg.OnOK();
        EXPECT_EQ(ReadSetting(MotionZoneKey(1)), c.stored) << c.what;
        EXPECT_EQ(ReadSetting(MotionZoneKey(0)), "") << c.what;
    }
}

}  // namespace
