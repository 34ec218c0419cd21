// Cameras chosen in the settings: the addresses a user types, the dialog that
// stores them, and passwords that never show.
#include "AddressSecrets.h"
#include "CameraSources.h"
#include "CameraSourcesDlg.h"
#include "CaptureTestSupport.h"
#include "MotionZones.h"
#include "MotionZonesDlg.h"
#include "ZoneCanvas.h"
#include "ui/ModalAnswerer.h"
#include "NetworkCameras.h"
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

TEST(CameraSources, TypedAddressesBecomeEntriesAndBack)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/dev/video2", "v4l2:/dev/video2"},
        {"/dev/video0|video_size=1280x720,framerate=15", "v4l2:/dev/video0|video_size=1280x720,framerate=15"},
        {" rtsp://admin:secret@192.0.2.7:554/live ", "rtsp:rtsp://admin:secret@192.0.2.7:554/live"},
        {"http://cam.local/video.mjpg", "mpjpeg:http://cam.local/video.mjpg"},
        {"tcp://192.0.2.8:8000", "mjpeg:tcp://192.0.2.8:8000"},
        {"lavfi:testsrc2=size=640x480:rate=30", "lavfi:testsrc2=size=640x480:rate=30"},
        {"", ""},
    };
    for (const auto& [typed, entry] : cases) {
        EXPECT_EQ(SourceEntryForAddress(typed), std::optional<std::string>(entry)) << typed;
        if (*entry != '\0') {
            EXPECT_EQ(SourceEntryForAddress(AddressForSourceEntry(entry)), std::optional<std::string>(entry)) << entry;
        }
    }
    for (const char* bad : {"camera", "ftp://x/y", "v4l2:", "lavfi:a;lavfi:b", "192.0.2.7"})
        EXPECT_EQ(SourceEntryForAddress(bad), std::nullopt) << bad;
    EXPECT_EQ(AddressForSourceEntry("rtsp:rtsp://h/s"), "rtsp://h/s");
}

TEST(CameraSources, SecretsAreHiddenInWhatIsShownAndKeptWhenTypedBackAsStars)
{
    const std::pair<const char*, const char*> addresses[] = {
        {"rtsp://admin:secret@192.0.2.7:554/live", "rtsp://admin:***@192.0.2.7:554/live"},
        {"http://user:p:w@h/x", "http://user:***@h/x"},
        {"rtsp://admin:p@ss@192.0.2.7/live", "rtsp://admin:***@192.0.2.7/live"},
        {"rtsp://admin:a/b@192.0.2.7/live", "rtsp://admin:***@192.0.2.7/live"},
        {"http://cam/snapshot.cgi?user=admin&pwd=s3cret&res=1", "http://cam/snapshot.cgi?user=admin&pwd=***&res=1"},
        {"http://cam/v.cgi?PASSWORD=x;token=y#top", "http://cam/v.cgi?PASSWORD=***;token=***#top"},
        {"http://me@example.com:pw@cam/live?key=k", "http://me@example.com:***@cam/live?key=***"},
        {"http://user@h/x", "http://user@h/x"},
        {"http://h/a:b@c", "http://h/a:b@c"},  // an @ in the path is no password
        // Whatever the password holds, up to the last '@' before the host.
        {"http://admin:x?y&z:1@192.0.2.7/v.mjpg", "http://admin:***@192.0.2.7/v.mjpg"},
        {"rtsp://admin:p?x@y@cam.local:554/live", "rtsp://admin:***@cam.local:554/live"},
        {"rtsp://admin:#a/b:c@[2001:db8::7]:554/s?pwd=q", "rtsp://admin:***@[2001:db8::7]:554/s?pwd=***"},
        {"http://u:p@h?token=t@x", "http://u:***@x"},  // an '@' in the query: more hidden, never less
    };
    for (const auto& [stored, shown] : addresses) {
        EXPECT_EQ(RedactPassword(stored), shown);
        EXPECT_EQ(RestoreSecrets(shown, stored), stored);
    }
    EXPECT_EQ(RestoreSecrets("rtsp://admin:***@192.0.2.8:554/live2", "rtsp://admin:p@ss@192.0.2.7/live"),
              "rtsp://admin:p@ss@192.0.2.8:554/live2") << "the host and path changed, the password stays";
    EXPECT_EQ(RedactAddresses("[http @ 0x1] Opening 'http://a:b@h/x?pwd=c' for reading"),
              "[http @ 0x1] Opening 'http://a:***@h/x?pwd=***' for reading");
    EXPECT_EQ(RedactedDeviceText(ParseDeviceEntry("rtsp:rtsp://a:b@h/s|stimeout=5")), "rtsp:rtsp://a:***@h/s|stimeout=5");
}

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
