#pragma once
// Case folding for names that the object model compares without regard to case
// (member names, registry keys and value names). Only ASCII letters fold: other
// bytes, UTF-8 included, compare exactly, and the current locale never matters.

#include <algorithm>
#include <string>
#include <string_view>

namespace automation::ascii {

constexpr char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = upper(c);
    return out;
}

constexpr bool equalNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return upper(x) == upper(y);
           });
}

constexpr bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace automation::ascii
