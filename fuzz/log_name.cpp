// The log-name reading: any name reads, and what it reads stays in range.

#include "fuzz/FuzzCheck.h"
#include "library/catalog/LogName.h"

#include <cstdint>
#include <string_view>

using library::LogName;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const LogName parsed = LogName::parse(name);
    FUZZ_CHECK(parsed.startSecond >= 0 && parsed.startSecond < LogName::kSecondsPerDay);
    FUZZ_CHECK(parsed.endSecond >= 0 && parsed.endSecond < LogName::kSecondsPerDay);
    FUZZ_CHECK(parsed.lengthSeconds() >= 0 && parsed.lengthSeconds() < LogName::kSecondsPerDay);
    // The date text is the start of the name, before any dot.
    FUZZ_CHECK(parsed.dateText.size() <= 6 && name.substr(0, parsed.dateText.size()) == parsed.dateText);
    FUZZ_CHECK(parsed.dateText.data() == name.data() || parsed.dateText.empty());
    FUZZ_CHECK(parsed.dateText.find('.') == std::string_view::npos);
    FUZZ_CHECK(!parsed.date.isValid() || parsed.dateText.size() == 6);
    return 0;
}
