// What every wave-input backend guarantees (WaveInput.h), run against the ALSA
// service and the test fake alike: the checks of arguments, handles and
// headers, the rules of the queue, and the notifications.

#include "platform/wavein/AlsaWaveInput.h"
#include "platform/wavein/testing/FakeWaveInput.h"
#include "platform/wavein/tests/Recorder.h"
#include "platform/wavein/tests/SoundSetup.h"
#include "platform/wavein/WaveInput.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace wavein::test {
namespace {

// make is a factory rather than an object, so each test gets a fresh backend that carries no
// devices or queues over from another test.
struct Backend {
    const char* name;
    bool needsSound;
    std::function<std::unique_ptr<WaveInput>()> make;
};

// GoogleTest finds this by argument-dependent lookup and prints the name when a test fails,
// instead of the bytes of the struct. It must stay in Backend's namespace to be found.
void PrintTo(const Backend& b, std::ostream* os)
{
    *os << b.name;
}

class WaveInputContract : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        // A skip returns from SetUp at once and GoogleTest then leaves out the test body, so no
        // test runs with input still null.
        if (GetParam().needsSound)
            REQUIRE_SOUND_INPUT();
        input = GetParam().make();
    }

    HWAVEIN openDevice()
    {
        HWAVEIN handle = nullptr;
        // ASSERT_EQ cannot be used in a function that returns a value. After a failure here the
        // test goes on with whatever handle the open left.
        EXPECT_EQ(input->open(&handle, WAVE_MAPPER, pcmFormat(22050, 16, 1), &window, 0, CALLBACK_WINDOW),
                  MMSYSERR_NOERROR);
        return handle;
    }

    std::unique_ptr<WaveInput> input;
    NotificationQueue window;
};

// The header points into this object's own string, so it must not be copied while in use. No test
// here starts a device, so the 64 bytes never need to hold real audio; they only have to be a
// valid, non-zero length.
struct Header {
    Header() : data(64, '\0')
    {
        header.data = data.data();
        header.bufferLength = 64;
    }
    std::string data;
    WaveHdr header;
};

TEST_P(WaveInputContract, openAndClosePostTheirNotifications)
{
    HWAVEIN handle = openDevice();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(input->close(handle), MMSYSERR_NOERROR);
    // There is no waiting here: both messages must already have been posted by the time close
    // returns.
    const auto posted = window.takeAll();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].message, MM_WIM_OPEN);
    EXPECT_EQ(posted[0].handle(), handle);
    EXPECT_EQ(posted[1].message, MM_WIM_CLOSE);
    EXPECT_EQ(posted[1].handle(), handle);
}

TEST_P(WaveInputContract, refusesFormatsThatAreNotConsistentPcm)
{
    struct Case {
        const char* what;
        WaveFormatEx format;
    };
    // The starting point is consistent: 2 channels of 16 bits give a blockAlign of 4, and 22050 *
    // 4 gives 88200 bytes per second. Cases made by with() alter this copy without recomputing the
    // fields that depend on the change.
    const WaveFormatEx good = pcmFormat(22050, 16, 2);
    auto with = [&](auto change) {
        WaveFormatEx f = good;
        change(f);
        return f;
    };
    // The cases made by pcmFormat have derived fields that agree with each other, such as a
    // blockAlign of 6 for 24 bits and 2 channels. They must therefore be refused for the bit
    // depth, channel count or rate itself, not for a mismatch.
    const Case cases[] = {
        {"format tag 0", with([](WaveFormatEx& f) { f.formatTag = 0; })},
        {"floating point tag", with([](WaveFormatEx& f) { f.formatTag = 3; })},
        {"24 bits", pcmFormat(22050, 24, 2)},
        {"12 bits", pcmFormat(22050, 12, 1)},
        {"0 bits", with([](WaveFormatEx& f) { f.bitsPerSample = 0; })},
        {"no channels", pcmFormat(22050, 16, 0)},
        {"rate 0", pcmFormat(0, 16, 2)},
        {"block alignment of one channel", with([](WaveFormatEx& f) { f.blockAlign = 2; })},
        {"block alignment 0", with([](WaveFormatEx& f) { f.blockAlign = 0; })},
        {"bytes per second of 8 bits", with([](WaveFormatEx& f) { f.avgBytesPerSec = 44100; })},
        {"bytes per second off by one", with([](WaveFormatEx& f) { f.avgBytesPerSec += 1; })},
        // rate * blockAlign is 2^32: it must not wrap round to a match with 0.
        {"bytes per second that wrap", with([](WaveFormatEx& f) {
             f.samplesPerSec = 0x40000000u;
             f.avgBytesPerSec = 0;
         })},
    };
    for (const Case& c : cases) {
        // Starts as something other than null, so the check below proves that a refused open
        // clears the handle and does not merely leave it alone.
        HWAVEIN handle = reinterpret_cast<HWAVEIN>(std::uintptr_t{1});
        EXPECT_EQ(input->open(&handle, WAVE_MAPPER, c.format, &window, 0, CALLBACK_WINDOW), WAVERR_BADFORMAT)
            << c.what;
        EXPECT_EQ(handle, nullptr) << c.what;
    }
    EXPECT_EQ(window.size(), 0u) << "a refused open posts nothing";
}

TEST_P(WaveInputContract, refusesOtherDevicesFlagsAndMissingTargets)
{
    struct Case {
        const char* what;
        std::uint32_t deviceId;
        std::uint32_t flags;
        bool withTarget;
        MMRESULT expected;
    };
    // Each case has a single fault and is valid otherwise, so the expected code does not depend on
    // the order in which a backend checks its arguments. The "format query" case shows that a bit
    // added to CALLBACK_WINDOW is refused too, not just another kind of callback.
    const Case cases[] = {
        {"device 1", 1, CALLBACK_WINDOW, true, MMSYSERR_BADDEVICEID},
        {"device -2", 0xFFFFFFFEu, CALLBACK_WINDOW, true, MMSYSERR_BADDEVICEID},
        {"no callback", WAVE_MAPPER, 0, true, MMSYSERR_INVALFLAG},
        {"callback function", WAVE_MAPPER, 0x00030000u, true, MMSYSERR_INVALFLAG},
        {"callback event", WAVE_MAPPER, 0x00050000u, true, MMSYSERR_INVALFLAG},
        {"format query", WAVE_MAPPER, CALLBACK_WINDOW | 0x1u, true, MMSYSERR_INVALFLAG},
        {"no window", WAVE_MAPPER, CALLBACK_WINDOW, false, MMSYSERR_INVALPARAM},
    };
    for (const Case& c : cases) {
        HWAVEIN handle = nullptr;
        EXPECT_EQ(input->open(&handle, c.deviceId, pcmFormat(8000, 8, 1), c.withTarget ? &window : nullptr, 0,
                              c.flags),
                  c.expected)
            << c.what;
        EXPECT_EQ(handle, nullptr) << c.what;
    }
    EXPECT_EQ(input->open(nullptr, WAVE_MAPPER, pcmFormat(8000, 8, 1), &window, 0, CALLBACK_WINDOW),
              MMSYSERR_INVALPARAM);
    EXPECT_EQ(window.size(), 0u);

    HWAVEIN handle = nullptr;
    EXPECT_EQ(input->open(&handle, 0, pcmFormat(8000, 8, 1), &window, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR)
        << "device 0 is the default input too";
    EXPECT_EQ(input->close(handle), MMSYSERR_NOERROR);
}

TEST_P(WaveInputContract, everyCallRefusesAHandleThatIsNotOpen)
{
    HWAVEIN closed = openDevice();
    ASSERT_EQ(input->close(closed), MMSYSERR_NOERROR);
    // This also requires that the new device does not get the value of the handle just closed;
    // otherwise the closed handle would be accepted again below.
    HWAVEIN open = openDevice(); // so that "not open" is not merely "none open"
    int garbage[8] = {};
    // Some of these values are not addresses that can be followed, while garbage is readable
    // memory that is no device. A backend has to look the handle up among its open devices instead
    // of dereferencing it to find out.
    const HWAVEIN handles[] = {nullptr, closed, reinterpret_cast<HWAVEIN>(std::uintptr_t{0x1234}),
                               reinterpret_cast<HWAVEIN>(&garbage[0]),
                               reinterpret_cast<HWAVEIN>(~std::uintptr_t{0})};
    // Never prepared, so on an open device addBuffer would answer WAVERR_UNPREPARED. Expecting
    // MMSYSERR_INVALHANDLE fixes the order: the handle is checked first.
    Header h;
    for (HWAVEIN handle : handles) {
        EXPECT_EQ(input->prepareHeader(handle, &h.header, sizeof(WaveHdr)), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(input->addBuffer(handle, &h.header, sizeof(WaveHdr)), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(input->unprepareHeader(handle, &h.header, sizeof(WaveHdr)), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(input->start(handle), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(input->reset(handle), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(input->close(handle), MMSYSERR_INVALHANDLE);
    }
    EXPECT_EQ(h.header.flags, 0u) << "a refused call leaves the header alone";
    EXPECT_EQ(input->close(open), MMSYSERR_NOERROR);
}

TEST_P(WaveInputContract, refusesHeadersThatCannotHoldAudio)
{
    HWAVEIN handle = openDevice();
    Header noData, noLength, good;
    noData.header.data = nullptr;
    noLength.header.bufferLength = 0;
    struct Case {
        const char* what;
        WaveHdr* header;
        std::uint32_t size;
    };
    // The size is checked on its own: good has valid data and length, and is still refused when
    // the size is one byte short.
    const Case cases[] = {
        {"null header", nullptr, sizeof(WaveHdr)},
        {"size too small", &good.header, sizeof(WaveHdr) - 1},
        {"size 0", &good.header, 0},
        {"no data", &noData.header, sizeof(WaveHdr)},
        {"length 0", &noLength.header, sizeof(WaveHdr)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(input->prepareHeader(handle, c.header, c.size), MMSYSERR_INVALPARAM) << c.what;
        // None of these headers was prepared, yet the answer is not WAVERR_UNPREPARED: the
        // header's contents are checked before its flags.
        EXPECT_EQ(input->addBuffer(handle, c.header, c.size), MMSYSERR_INVALPARAM) << c.what;
        EXPECT_EQ(input->unprepareHeader(handle, c.header, c.size), MMSYSERR_INVALPARAM) << c.what;
    }
    EXPECT_EQ(input->close(handle), MMSYSERR_NOERROR) << "nothing was queued";
}

TEST_P(WaveInputContract, queuedBuffersStayWithTheDeviceUntilReset)
{
    HWAVEIN handle = openDevice();
    Header a, b;
    EXPECT_EQ(input->addBuffer(handle, &a.header, sizeof(WaveHdr)), WAVERR_UNPREPARED);
    ASSERT_EQ(input->prepareHeader(handle, &a.header, sizeof(WaveHdr)), MMSYSERR_NOERROR);
    ASSERT_EQ(input->prepareHeader(handle, &b.header, sizeof(WaveHdr)), MMSYSERR_NOERROR);
    // Compared for equality, not masked, so a stray DONE or INQUEUE bit would fail as well.
    EXPECT_EQ(a.header.flags, WHDR_PREPARED);
    ASSERT_EQ(input->addBuffer(handle, &a.header, sizeof(WaveHdr)), MMSYSERR_NOERROR);
    ASSERT_EQ(input->addBuffer(handle, &b.header, sizeof(WaveHdr)), MMSYSERR_NOERROR);
    EXPECT_EQ(a.header.flags, WHDR_PREPARED | WHDR_INQUEUE);

    // These three refusals must change nothing: the device stays open, and the reset below still
    // returns a and b once each.
    EXPECT_EQ(input->addBuffer(handle, &a.header, sizeof(WaveHdr)), WAVERR_STILLPLAYING);
    EXPECT_EQ(input->unprepareHeader(handle, &a.header, sizeof(WaveHdr)), WAVERR_STILLPLAYING);
    EXPECT_EQ(input->close(handle), WAVERR_STILLPLAYING);

    // Never started: the reset returns both, empty, in the order added.
    window.takeAll();
    ASSERT_EQ(input->reset(handle), MMSYSERR_NOERROR);
    // Taken straight after the reset without waiting, so the reset must have posted both buffers
    // before it returned.
    const auto posted = window.takeAll();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].header(), &a.header);
    EXPECT_EQ(posted[1].header(), &b.header);
    for (const Header* h : {&a, &b}) {
        EXPECT_EQ(h->header.bytesRecorded, 0u);
        // Coming back swaps INQUEUE for DONE and keeps PREPARED, so the header still has to be
        // unprepared.
        EXPECT_EQ(h->header.flags, WHDR_PREPARED | WHDR_DONE);
    }
    EXPECT_EQ(input->unprepareHeader(handle, &a.header, sizeof(WaveHdr)), MMSYSERR_NOERROR);
    // Unpreparing clears PREPARED alone and leaves DONE set. The add that follows is refused until
    // the header is prepared again.
    EXPECT_EQ(a.header.flags, WHDR_DONE);
    EXPECT_EQ(input->addBuffer(handle, &a.header, sizeof(WaveHdr)), WAVERR_UNPREPARED);
    // b is still prepared at this point: only queued buffers hold up a close.
    EXPECT_EQ(input->close(handle), MMSYSERR_NOERROR);
}

// Runs each test above once per backend. The last argument turns the backend's name into the
// test's suffix, so names must be unique and made of letters, digits or underscores. A new backend
// gets the whole contract by being added here.
INSTANTIATE_TEST_SUITE_P(
    Backends, WaveInputContract,
    ::testing::Values(Backend{"alsa", true, [] { return makeAlsaWaveInput(); }},
                      Backend{"fake", false, [] { return std::make_unique<FakeWaveInput>(); }}),
    [](const ::testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

} // namespace
} // namespace wavein::test
