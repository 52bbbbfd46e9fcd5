#pragma once
// The one reading of UTF-8 that the formats and name rules share: which bytes
// make one valid character.

#include <cstddef>
#include <string_view>

namespace ascii {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when there is none.
// Valid means shortest form and a Unicode scalar value: overlong forms (C0 80,
// E0 80 80, F0 80 80 80), surrogates (ED A0 80) and code points above U+10FFFF
// (F4 90 80 80) are not valid, nor is a sequence cut short by the end.
constexpr std::size_t utf8SequenceLength(std::string_view s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF)
        length = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0)
            low = 0xA0;
        if (b0 == 0xED)
            high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0)
            low = 0x90;
        if (b0 == 0xF4)
            high = 0x8F;
    } else
        return 0;
    if (i + length > s.size())
        return 0;
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return length;
}

} // namespace ascii
