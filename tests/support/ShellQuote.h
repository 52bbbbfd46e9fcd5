#pragma once
// Quoting for /bin/sh: any text, as one word.

#include <string>

namespace testsupport {

inline std::string shellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace testsupport
