// ASCII case folding, trimming and hex digits, over every byte value.

#include "platform/ascii/AsciiText.h"

#include <gtest/gtest.h>

namespace {

// Runs over int rather than char, so the range checks and the printed index stay 0 to 255 even
// where char is signed. The two cases lie 32 apart: 'a' is 97 and must become 65, 'A'.
TEST(AsciiText, onlyAsciiLettersFoldAndEveryOtherByteStaysAsItIs)
{
    for (int i = 0; i < 256; ++i) {
        const char c = static_cast<char>(i);
        const bool small = i >= 'a' && i <= 'z';
        const bool capital = i >= 'A' && i <= 'Z';
        EXPECT_EQ(ascii::upper(c), small ? static_cast<char>(i - 32) : c) << i;
        EXPECT_EQ(ascii::lower(c), capital ? static_cast<char>(i + 32) : c) << i;
    }
    EXPECT_EQ(ascii::upper("c:\\Veldoran \xC3\xA9t\xC3\xA9"), "C:\\VELDORAN \xC3\xA9T\xC3\xA9");
    EXPECT_EQ(ascii::lower("TOLVENCO.Peltavox \xC3\x89"), "tolvenco.peltavox \xC3\x89");
    EXPECT_TRUE(ascii::equalNoCase("InprocServer32", "INPROCSERVER32"));
    // These two letters differ only in their last byte, A9 against 89, the same gap of 32 as
    // between 'a' and 'A', so folding by that bit alone would wrongly match them.
    EXPECT_FALSE(ascii::equalNoCase("\xC3\xA9", "\xC3\x89"));
    EXPECT_FALSE(ascii::equalNoCase("Type", "Types"));
}

TEST(AsciiText, trimTakesOffOnlyTheBlanksItIsGiven)
{
    const struct {
        const char* text;
        // Read as a null-terminated string, so the kWhitespace row needs a zero byte after that
        // constant's characters.
        const char* blanks;
        const char* start;
        const char* end;
        const char* both;
    } cases[] = {
        {"  C:  ", " ", "C:  ", "  C:", "C:"},
        {"\t a b \t", " \t", "a b \t", "\t a b", "a b"},
        {" \r\n", " \t", "\r\n", " \r\n", "\r\n"},
        {"\v\f\r\n x \t", ascii::kWhitespace.data(), "x \t", "\v\f\r\n x", "x"},
        {"   ", " ", "", "", ""},
        {"", " ", "", "", ""},
        {"x", "", "x", "x", "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ascii::trimStart(c.text, c.blanks), c.start) << '"' << c.text << '"';
        EXPECT_EQ(ascii::trimEnd(c.text, c.blanks), c.end) << '"' << c.text << '"';
        EXPECT_EQ(ascii::trim(c.text, c.blanks), c.both) << '"' << c.text << '"';
    }
}

TEST(AsciiText, hexDigitsOfEitherCaseReadAndUpperCaseOnesAreWritten)
{
    const std::string_view digits = "0123456789abcdefABCDEF";
    for (int i = 0; i < 256; ++i) {
        const char c = static_cast<char>(i);
        const std::size_t at = digits.find(c);
        // Capitals sit six places after their small twins: 'A' is found at 16 and gives 10, 'F' at
        // 21 gives 15. The view leaves out the literal's terminating zero, so byte 0 expects -1.
        const int expected = at == std::string_view::npos ? -1 : static_cast<int>(at < 16 ? at : at - 6);
        EXPECT_EQ(ascii::hexValue(c), expected) << i;
    }
    for (unsigned value = 0; value < 16; ++value) {
        EXPECT_EQ(ascii::hexValue(ascii::hexDigit(value)), static_cast<int>(value));
        // Upper-casing changes small letters only, so equality here rules them out.
        EXPECT_EQ(ascii::hexDigit(value), ascii::upper(ascii::hexDigit(value)));
    }
    // The registry's appendEscaped relies on this, passing a whole byte for its second digit.
    EXPECT_EQ(ascii::hexDigit(0x3A), 'A'); // the low four bits only
}

TEST(AsciiText, linesAreTakenOneByOneWithoutTheirLineEnds)
{
    std::string_view text = "a\r\nb\n\nlast\r";
    struct Line {
        std::string_view text;
        bool carriageReturn;
    };
    // A lone carriage return at the very end still counts as the line's end.
    for (const Line expected : {Line{"a", true}, Line{"b", false}, Line{"", false}, Line{"last", true}}) {
        // Starts as the opposite of the expected flag, so a call that leaves it unwritten fails,
        // also when false is expected.
        bool carriageReturn = !expected.carriageReturn;
        // Each call must also shorten text, or the next pass would see the same line again.
        EXPECT_EQ(ascii::takeLine(text, &carriageReturn), expected.text);
        EXPECT_EQ(carriageReturn, expected.carriageReturn) << expected.text;
    }
    EXPECT_TRUE(text.empty());
    std::string_view single = "no line end";
    EXPECT_EQ(ascii::takeLine(single), "no line end");
    EXPECT_TRUE(single.empty());
}

} // namespace
