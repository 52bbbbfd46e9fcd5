/*
 * Drives changeType through a table of conversions and checks displayText on its own. Each row of
 * kConversions pairs an input and a target kind with the expected HRESULT and value; one test
 * walks the rows and uses describe to label the one that fails. A second test passes the same
 * variant as source and target. PrintTo sits in the variant's own namespace because GoogleTest
 * finds it there by argument-dependent lookup.
 */
#include "platform/automation/Variant.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace automation {
// For readable failures of EXPECT_EQ on variants.
void PrintTo(const Variant& v, std::ostream* os)
{
    *os << "{type " << static_cast<int>(v.type) << ", " << v.integer << ", \"" << v.text << "\"}";
}
} // namespace automation

using namespace automation;

namespace {

// One row of the table. Failing rows leave the expected value as {}, which the test does not look
// at; it checks instead that the target was not written.
struct ConversionCase {
    Variant in;
    VarType to;
    HRESULT result;
    Variant out; // meaningful when result is S_OK
};

// Builds the trace label from the input as PrintTo shows it and the number of the target kind,
// since a row has no name of its own.
std::string describe(const ConversionCase& c)
{
    std::ostringstream os;
    PrintTo(c.in, &os);
    os << " -> type " << static_cast<int>(c.to);
    return os.str();
}

// Malformed text is a type mismatch even when its digits alone would overflow, as the long run of
// nines followed by "abc" shows. The range is judged after rounding: "32767.5" is a tie that goes
// to the even 32768 and overflows 16 bits, while "-2147483648.5" goes to the even -2147483648 and
// still fits 32. "2.500001" is past the tie, so it gives 3 where "2.5" gives 2. Conversion to
// boolean is not bound by the 32-bit range: "99999999999" overflows I4 but is true as a boolean.
const ConversionCase kConversions[] = {
    // Text to 16-bit: what a property put of a typed-in value meets.
    {Variant::bstr("12"), VarType::I2, S_OK, Variant::i2(12)},
    {Variant::bstr("  12 "), VarType::I2, S_OK, Variant::i2(12)},
    {Variant::bstr("\t-7\n"), VarType::I2, S_OK, Variant::i2(-7)},
    {Variant::bstr("+5"), VarType::I2, S_OK, Variant::i2(5)},
    {Variant::bstr("-0"), VarType::I2, S_OK, Variant::i2(0)},
    {Variant::bstr("007"), VarType::I2, S_OK, Variant::i2(7)},
    {Variant::bstr("32767"), VarType::I2, S_OK, Variant::i2(32767)},
    {Variant::bstr("-32768"), VarType::I2, S_OK, Variant::i2(-32768)},
    {Variant::bstr("32768"), VarType::I2, DISP_E_OVERFLOW, {}},
    {Variant::bstr("-32769"), VarType::I2, DISP_E_OVERFLOW, {}},
    {Variant::bstr("32767.5"), VarType::I2, DISP_E_OVERFLOW, {}}, // rounds to 32768
    {Variant::bstr("abc"), VarType::I2, DISP_E_TYPEMISMATCH, {}},
    {Variant::bstr(""), VarType::I2, DISP_E_TYPEMISMATCH, {}},
    {Variant::bstr("   "), VarType::I2, DISP_E_TYPEMISMATCH, {}},
    {Variant::bstr("12abc"), VarType::I2, DISP_E_TYPEMISMATCH, {}},
    {Variant::bstr("1 2"), VarType::I2, DISP_E_TYPEMISMATCH, {}},
    {Variant::bstr("- 5"), VarType::I2, DISP_E_TYPEMISMATCH, {}},
    {Variant::bstr("+"), VarType::I2, DISP_E_TYPEMISMATCH, {}},
    {Variant::bstr("."), VarType::I2, DISP_E_TYPEMISMATCH, {}},
    {Variant::bstr("1.2.3"), VarType::I2, DISP_E_TYPEMISMATCH, {}},
    {Variant::bstr("0x10"), VarType::I2, DISP_E_TYPEMISMATCH, {}},
    {Variant::bstr("1e3"), VarType::I2, DISP_E_TYPEMISMATCH, {}},
    {Variant::bstr("99999999999999999999999999abc"), VarType::I2, DISP_E_TYPEMISMATCH, {}},
    // Fractions round half to even, on the decimal digits as written.
    {Variant::bstr("1.5"), VarType::I2, S_OK, Variant::i2(2)},
    {Variant::bstr("2.5"), VarType::I2, S_OK, Variant::i2(2)},
    {Variant::bstr("-2.5"), VarType::I2, S_OK, Variant::i2(-2)},
    {Variant::bstr("-3.5"), VarType::I2, S_OK, Variant::i2(-4)},
    {Variant::bstr("2.500001"), VarType::I2, S_OK, Variant::i2(3)},
    {Variant::bstr("2.4999"), VarType::I2, S_OK, Variant::i2(2)},
    {Variant::bstr(".5"), VarType::I2, S_OK, Variant::i2(0)},
    {Variant::bstr("7."), VarType::I2, S_OK, Variant::i2(7)},
    {Variant::bstr("True"), VarType::I2, S_OK, Variant::i2(-1)},
    {Variant::bstr(" false "), VarType::I2, S_OK, Variant::i2(0)},
    // Text to 32-bit, at and beyond its limits.
    {Variant::bstr("2147483647"), VarType::I4, S_OK, Variant::i4(2147483647)},
    {Variant::bstr("-2147483648"), VarType::I4, S_OK, Variant::i4(std::numeric_limits<std::int32_t>::min())},
    {Variant::bstr("2147483648"), VarType::I4, DISP_E_OVERFLOW, {}},
    {Variant::bstr("-2147483649"), VarType::I4, DISP_E_OVERFLOW, {}},
    {Variant::bstr("99999999999"), VarType::I4, DISP_E_OVERFLOW, {}},
    {Variant::bstr("123456789012345678901234567890"), VarType::I4, DISP_E_OVERFLOW, {}},
    {Variant::bstr("-2147483648.5"), VarType::I4, S_OK, Variant::i4(std::numeric_limits<std::int32_t>::min())},
    {Variant::bstr("2147483647.5"), VarType::I4, DISP_E_OVERFLOW, {}},
    // Integers between kinds.
    {Variant::i4(70000), VarType::I2, DISP_E_OVERFLOW, {}},
    {Variant::i4(-32768), VarType::I2, S_OK, Variant::i2(-32768)},
    {Variant::i4(std::numeric_limits<std::int32_t>::min()), VarType::I2, DISP_E_OVERFLOW, {}},
    {Variant::i2(-5), VarType::I4, S_OK, Variant::i4(-5)},
    {Variant::boolean(true), VarType::I2, S_OK, Variant::i2(-1)},
    {Variant::boolean(false), VarType::I2, S_OK, Variant::i2(0)},
    {Variant{VarType::Bool, 5, {}}, VarType::I4, S_OK, Variant::i4(-1)}, // any non-zero boolean is true
    // To boolean: non-zero is true.
    {Variant::i2(2), VarType::Bool, S_OK, Variant::boolean(true)},
    {Variant::i4(0), VarType::Bool, S_OK, Variant::boolean(false)},
    {Variant::bstr("TRUE"), VarType::Bool, S_OK, Variant::boolean(true)},
    {Variant::bstr("0"), VarType::Bool, S_OK, Variant::boolean(false)},
    {Variant::bstr("-3"), VarType::Bool, S_OK, Variant::boolean(true)},
    {Variant::bstr("99999999999"), VarType::Bool, S_OK, Variant::boolean(true)},
    {Variant::bstr("yes"), VarType::Bool, DISP_E_TYPEMISMATCH, {}},
    // To text.
    {Variant::i2(-12), VarType::Bstr, S_OK, Variant::bstr("-12")},
    {Variant::i4(std::numeric_limits<std::int32_t>::min()), VarType::Bstr, S_OK, Variant::bstr("-2147483648")},
    {Variant::boolean(true), VarType::Bstr, S_OK, Variant::bstr("True")},
    {Variant::boolean(false), VarType::Bstr, S_OK, Variant::bstr("False")},
    {Variant::bstr("as it is"), VarType::Bstr, S_OK, Variant::bstr("as it is")},
    // Empty.
    {Variant{}, VarType::I2, S_OK, Variant::i2(0)},
    {Variant{}, VarType::I4, S_OK, Variant::i4(0)},
    {Variant{}, VarType::Bool, S_OK, Variant::boolean(false)},
    {Variant{}, VarType::Bstr, S_OK, Variant::bstr("")},
    {Variant::i4(9), VarType::Empty, S_OK, Variant{}},
    // Kinds this object model does not carry.
    {Variant{static_cast<VarType>(7), 0, {}}, VarType::I4, DISP_E_TYPEMISMATCH, {}},
    {Variant::i4(1), static_cast<VarType>(7), DISP_E_TYPEMISMATCH, {}},
};

TEST(ChangeType, convertsAsTheTableSays)
{
    // The checks in the loop are EXPECT, not ASSERT, so one bad row does not hide the rows after
    // it.
    for (const ConversionCase& c : kConversions) {
        SCOPED_TRACE(describe(c));
        // No row expects this text, so an S_OK that writes nothing fails the comparison, just as
        // an error that writes something does.
        Variant out = Variant::bstr("untouched");
        EXPECT_EQ(changeType(c.in, c.to, out), c.result);
        if (c.result == S_OK)
            EXPECT_EQ(out, c.out);
        else
            EXPECT_EQ(out, Variant::bstr("untouched")); // a failure leaves the target as it was
    }
}

TEST(ChangeType, convertsInPlace)
{
    Variant v = Variant::bstr(" 42 ");
    // Source and target are one object here, so changeType must be done with the input's text
    // before it overwrites it. " 42 " becomes the number 42, and the way back gives "42" without
    // the spaces, which shows that the original text is not kept.
    ASSERT_EQ(changeType(v, VarType::I2, v), S_OK);
    EXPECT_EQ(v, Variant::i2(42));
    ASSERT_EQ(changeType(v, VarType::Bstr, v), S_OK);
    EXPECT_EQ(v, Variant::bstr("42"));
    v = Variant::bstr("x");
    // A failure in place has to leave the input intact, because the caller has no other copy of
    // it.
    EXPECT_EQ(changeType(v, VarType::I4, v), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(v, Variant::bstr("x"));
}

TEST(DisplayText, printsNumbersBooleansAsNumbersAndTextAsItStands)
{
    // An empty variant shows as empty text, not as the 0 it converts to as a number.
    EXPECT_EQ(displayText(Variant{}), "");
    EXPECT_EQ(displayText(Variant::i2(-32768)), "-32768");
    EXPECT_EQ(displayText(Variant::i4(176400)), "176400");
    // Here displayText parts from changeType: converting true to Bstr gives "True" in the table
    // above, but its display text is the number -1.
    EXPECT_EQ(displayText(Variant::boolean(true)), "-1");
    EXPECT_EQ(displayText(Variant::boolean(false)), "0");
    // Backslashes and spaces pass through with no quoting or escaping.
    EXPECT_EQ(displayText(Variant::bstr("C:\\rec\\a b.wav")), "C:\\rec\\a b.wav");
}

} // namespace
