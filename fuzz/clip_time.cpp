// The clip times an operator types: any text reads as a time or a length, or
// is refused with a reason; what reads stays a time the clip's own messages can
// show, and reads back as itself.

#include "archive/clip/ClipTime.h"
#include "fuzz/FuzzCheck.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // 2027-01-02 12:00 UTC: "today" and "yesterday" are read against it.
    constexpr std::int64_t now = 1'798'891'200'000'000;
    for (const bool utc : {false, true}) {
        const clip::TimeReading time = clip::readClipTime(text, now, utc);
        FUZZ_CHECK(time.ok == time.error.empty());
        if (time.ok) {
            // Shown to the millisecond in UTC and read back in UTC: the same
            // time within that millisecond.
            const clip::TimeReading again = clip::readClipTime(clip::clipTimeText(time.us, true), now, true);
            FUZZ_CHECK(again.ok);
            FUZZ_CHECK(std::llabs(again.us - (time.us - time.us % 1000)) < 1000);
        }
    }
    const clip::TimeReading length = clip::readClipLength(text);
    FUZZ_CHECK(length.ok == length.error.empty());
    FUZZ_CHECK(!length.ok || length.us > 0);
    return 0;
}
