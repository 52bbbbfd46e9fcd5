#pragma once
// Text operations for names and formats that are ASCII by definition (member
// names, registry keys, drive letters, settings files). Only the ASCII letters
// fold and only ASCII hex digits count; other bytes, UTF-8 included, pass
// through unchanged and compare exactly, and the current locale never matters.

#include <algorithm>
#include <string>
#include <string_view>

namespace ascii {

// The blanks of the C locale's isspace.
inline constexpr std::string_view kWhitespace = " \t\n\v\f\r";

// A control character: below a blank, or DEL (a line break, a NUL, an
// escape), which would break a line or talk to a terminal.
constexpr bool isControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < ' ' || byte == 0x7F;
}

constexpr char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = upper(c);
    return out;
}

inline std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = lower(c);
    return out;
}

constexpr bool equalNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return upper(x) == upper(y);
           });
}

// `text` without the leading, trailing or both kinds of characters in `blanks`.
constexpr std::string_view trimStart(std::string_view text, std::string_view blanks)
{
    const std::size_t first = text.find_first_not_of(blanks);
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

constexpr std::string_view trimEnd(std::string_view text, std::string_view blanks)
{
    const std::size_t last = text.find_last_not_of(blanks);
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

constexpr std::string_view trim(std::string_view text, std::string_view blanks)
{
    return trimEnd(trimStart(text, blanks), blanks);
}

// Takes the first line off `text` and returns it without its line end ("\n"
// or "\r\n"); the last line needs no line end. `hadCarriageReturn` tells
// which of the two it was.
constexpr std::string_view takeLine(std::string_view& text, bool* hadCarriageReturn = nullptr)
{
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const bool carriageReturn = !line.empty() && line.back() == '\r';
    if (carriageReturn)
        line.remove_suffix(1);
    if (hadCarriageReturn)
        *hadCarriageReturn = carriageReturn;
    return line;
}

// 0 to 15 for a hex digit of either case; -1 for any other character.
constexpr int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The upper-case hex digit of the low four bits of `value`.
constexpr char hexDigit(unsigned value)
{
    return "0123456789ABCDEF"[value & 0xF];
}

} // namespace ascii
