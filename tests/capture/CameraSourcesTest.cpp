// Cameras chosen in the settings: the addresses a user types and passwords
// that never show.
#include "AddressSecrets.h"
#include "CameraSources.h"
#include "CaptureTestSupport.h"
#include "MotionZones.h"
#include "NetworkCameras.h"
#include "Settings.h"
#include "store/TempDatabase.h"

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

}  // namespace
