// Capture graphs on virtual cameras: positions, recordings, bad devices, stops.
#include "CaptureDevices.h"
#include "CaptureTestSupport.h"
#include "record/Mpeg1File.h"
#include "PanelLink.h"
#include "VideoCapture.h"
#include "store/TempDatabase.h"

#include <QObject>

#include "ShellOutput.h"

#include <fstream>
#include <set>
#include <sys/stat.h>

namespace {

const char* const kBlackCamera = "lavfi:color=c=black:size=320x240:rate=25";

TEST(DeviceList, EntriesKeepTheirPlaces)
{
    const auto entries = ParseDeviceList(" lavfi:testsrc2=size=640x480:rate=25 ;v4l2:/dev/video0;;garbage; rtsp:rtsp://h/s;");
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], (CaptureDeviceEntry{"lavfi", "testsrc2=size=640x480:rate=25", {}}));
    EXPECT_EQ(entries[1], (CaptureDeviceEntry{"v4l2", "/dev/video0", {}}));
    EXPECT_EQ(entries[2], (CaptureDeviceEntry{"", "garbage", {}}));
    EXPECT_EQ(entries[3], (CaptureDeviceEntry{"rtsp", "rtsp://h/s", {}}));
    EXPECT_TRUE(ParseDeviceList("").empty());
}

class VideoCaptureTest : public TempDatabaseTest {
protected:
    void SetUp() override
    {
        TempDatabaseTest::SetUp();
    }
    void TearDown() override
    {
        TempDatabaseTest::TearDown();
    }
    QObject m_panel;
    std::shared_ptr<PanelLink> m_link = std::make_shared<PanelLink>(&m_panel);
};

TEST_F(VideoCaptureTest, TwoCamerasRecordTwoFilesAndTheOtherPositionsHaveNoDevice)
{
    VirtualCameras cameras(std::string(kBlackCamera) + ";" + kBlackCamera);
    CVideoCapture capture[4];
    EXPECT_EQ(capture[0].BuildGraph(0, m_link, 320, 240, m_dir), 0);
    EXPECT_EQ(capture[1].BuildGraph(1, m_link, 320, 240, m_dir), 0);
    EXPECT_EQ(capture[2].BuildGraph(2, m_link, 320, 240, m_dir), -1);
    EXPECT_EQ(capture[3].BuildGraph(3, m_link, 320, 240, m_dir), -1);
    EXPECT_EQ(capture[2].Control(), nullptr);
    capture[0].Control()->Run();
    capture[1].Control()->Run();
    Pump(2000);
    capture[0].Control()->Stop();
    const std::uint64_t delivered = capture[0].Control()->FramesDelivered();
    EXPECT_GE(delivered, 40u) << "paced to real time, 25 a second";
    EXPECT_LE(delivered, 60u);
    const double encoded = static_cast<double>(capture[0].Control()->Renderer().FramesEncoded());
    EXPECT_NEAR(encoded, static_cast<double>(delivered), 2.0) << "a 25-a-second camera: one picture a frame";
    for (auto& c : capture)
        c.ReleaseGraph();
    WaitForRows();

    const auto paths = Column(ExecuteCommand("select * from video_save_history order by capdrive asc"), "video_save_path");
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_NE(paths[0].find("/dv(1)-"), std::string::npos);
    EXPECT_NE(paths[1].find("/dv(2)-"), std::string::npos);
    for (const auto& path : paths) {
        const DecodedFile file = DecodeMpeg1File(path);
        ASSERT_GE(file.pictures.size(), 40u) << path;
        const DecodedPicture& first = file.pictures.front();
        EXPECT_GT(GreenPixels(first.rgb.data(), first.width, 0, 0, 140, 16), 40) << "time stamp at the top-left";
        const auto bytes = ReadBytes(path);
        EXPECT_EQ(bytes.back(), 0xB7);
    }
}

// Devices are opened by the graph's own thread: a bad one is built, fails
// there, and is reported to its panel as lost, once per device on stderr.
TEST_F(VideoCaptureTest, BadDevicesAreNoSignalNeverACrash)
{
    VirtualCameras cameras("nosuchformat:x;v4l2:/dev/video-missing;garbage;lavfi:nosuchfilter=1;"
                           "lavfi:color=size=0x0;rtsp:rtsp://admin:secret@127.0.0.1:1/none;lavfi:color|no_such_option");
    CVideoCapture capture;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 7; ++i) {
        for (int retry = 0; retry < 2; ++retry) {
            ASSERT_EQ(capture.BuildGraph(i, m_link, 320, 240, m_dir), 0) << i;
            capture.Control()->Run();
            for (int wait = 0; wait < 200 && capture.Control()->IsRunning(); ++wait)
                Pump(10);
            EXPECT_FALSE(capture.Control()->IsRunning()) << i;
            EXPECT_EQ(capture.Control()->FramesDelivered(), 0u) << i;
        }
    }
    EXPECT_EQ(capture.BuildGraph(7, m_link, 320, 240, m_dir), -1) << "no device at that position";
    capture.ReleaseGraph();
    const std::string errors = testing::internal::GetCapturedStderr();
    std::size_t lines = 0;
    for (std::size_t at = errors.find("lumaro: "); at != std::string::npos; at = errors.find("lumaro: ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 7u) << "one line per device, not per retry\n" << errors;
    EXPECT_NE(errors.find("rtsp://admin:***@127.0.0.1:1/none"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("secret"), std::string::npos) << "no password is ever printed";
    EXPECT_TRUE(Column(ExecuteCommand("select * from video_save_history"), "video_save_path").empty());
}

// Cameras at 15 and 30 frames a second record 25 pictures to each second
// they covered, so the file plays as long as it recorded.
TEST_F(VideoCaptureTest, RecordingsKeepWallClockTimeWhateverTheCameraRate)
{
    VirtualCameras cameras("lavfi:testsrc2=size=176x144:rate=15;lavfi:testsrc2=size=176x144:rate=30");
    CVideoCapture capture[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(capture[i].BuildGraph(i, m_link, 0, 0, m_dir), 0);
        capture[i].Control()->Run();
    }
    Pump(4000);
    const double rates[2] = {15, 30};
    std::string paths[2];
    double covered[2];
    for (int i = 0; i < 2; ++i) {
        capture[i].Control()->Stop();
        covered[i] = static_cast<double>(capture[i].Control()->FramesDelivered()) / rates[i];
        paths[i] = capture[i].Control()->Renderer().Encoder().CurrentPath();
        capture[i].ReleaseGraph();
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_GT(covered[i], 3.0) << rates[i];
        const double played = DecodeMpeg1File(paths[i]).pictures.size() / 25.0;
        EXPECT_NEAR(played, covered[i], 0.1) << rates[i] << " frames a second";
    }
}

TEST_F(VideoCaptureTest, StopsAndRebuildsNeverHangOrLeak)
{
    VirtualCameras cameras(kBlackCamera);
    CVideoCapture capture;
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(capture.BuildGraph(0, m_link, 320, 240, m_dir), 0);
        if (i % 2 == 0) {
            capture.Control()->Run();
            capture.Control()->Stop();
            capture.Control()->Stop();
        }
        capture.ReleaseGraph();
    }
    capture.ReleaseGraph();
    EXPECT_EQ(capture.Control(), nullptr);
}

// A camera whose picture keeps moving has its motion recorded as an event
// of its recording, written by the history writer when the recording ends.
TEST_F(VideoCaptureTest, AMovingPictureIsAMotionEventOfItsRecording)
{
    VirtualCameras cameras("lavfi:testsrc2=size=320x240:rate=25");
    CVideoCapture capture;
    ASSERT_EQ(capture.BuildGraph(0, m_link, 320, 240, m_dir), 0);
    capture.Control()->Run();
    Pump(3000);
    const std::string path = capture.Control()->Renderer().Encoder().CurrentPath();
    capture.ReleaseGraph();
    WaitForRows();
    EXPECT_EQ(Column(ExecuteCommand("select * from motion_event"), "video_save_path"), std::vector<std::string>{path});
    EXPECT_EQ(ScalarText("select count(*) as n from motion_event where start_time < end_time and peak > 0"), "1");
}

// A camera told to send larger pictures: the file at the old size ends,
// and the new size is recorded in a new file instead of being squeezed.
TEST_F(VideoCaptureTest, APictureSizeChangeEndsTheFileAndRecordsTheNewSizeInANewOne)
{
    const std::string fifo = m_dir + "/camera.mjpeg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::string> sizes = {"320x240", "640x480"};
    for (const auto& size : sizes) {
        int status = -1;
        ShellOutput("ffmpeg -v error -f lavfi -i color=c=gray:size=" + size + ":rate=25 -frames:v 10 -f mjpeg -y '" +
                        m_dir + "/" + size + ".mjpeg'", &status);
        ASSERT_EQ(status, 0) << size;
    }
    VirtualCameras cameras("mjpeg:" + fifo);
    CVideoCapture capture;
    ASSERT_EQ(capture.BuildGraph(0, m_link, 320, 240, m_dir), 0);
    capture.Control()->Run();
    {
        std::ofstream camera(fifo, std::ios::binary);
        for (const auto& size : sizes) {
            const auto bytes = ReadBytes(m_dir + "/" + size + ".mjpeg");
            camera.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            camera.flush();
            Pump(1200);
        }
    }
    Pump(300);
    capture.ReleaseGraph();
    WaitForRows();
    const auto paths = Column(ExecuteCommand("select * from video_save_history order by start_time, rowid"), "video_save_path");
    ASSERT_EQ(paths.size(), 2u);
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(ShellOutput("ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=p=0:s=x '" +
                              paths[i] + "'"),
                  sizes[i] + "\n");
}

}  // namespace
