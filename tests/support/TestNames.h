#pragma once
// Names for the cases of parameterised tests: a case's description made into
// a test name, which may hold only letters, digits and underscores.

#include <string>
#include <string_view>

namespace testsupport {

// "the logger's order, 44100 16 2" gives "the_logger_s_order__44100_16_2".
inline std::string testNameOf(std::string_view description)
{
    std::string name;
    for (const char c : description) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        name += letterOrDigit ? c : '_';
    }
    return name;
}

} // namespace testsupport
