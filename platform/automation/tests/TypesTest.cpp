/*
 * Pins down the identifier and error-text helpers: parseGuid and formatGuid as a round trip,
 * guidFromLiteral, the interface identifiers the headers define, and standardDescription. The
 * tests share no state. The check of the published identifiers compares formatted text, so it
 * depends on the upper-case braced form that the first test establishes.
 */
#include "platform/automation/Interfaces.h"
#include "platform/automation/Types.h"

#include <gtest/gtest.h>

using namespace automation;

namespace {

TEST(Guid, parsesWithOrWithoutBracesInAnyCaseAndFormatsUpperCaseWithBraces)
{
    const std::string canonical = "{FF7B37E0-9BCD-11CF-9820-00400519B8D3}";
    // One identifier in three spellings: braced upper case, bare lower case and braced mixed case.
    // Each must give the same fields and the same canonical text.
    for (const char* text : {"{FF7B37E0-9BCD-11CF-9820-00400519B8D3}", "ff7b37e0-9bcd-11cf-9820-00400519b8d3",
                             "{ff7B37e0-9BcD-11cF-9820-00400519B8d3}"}) {
        SCOPED_TRACE(text);
        const std::optional<GUID> guid = parseGuid(text);
        ASSERT_TRUE(guid);
        EXPECT_EQ(guid->data1, 0xFF7B37E0u);
        EXPECT_EQ(guid->data2, 0x9BCDu);
        EXPECT_EQ(guid->data3, 0x11CFu);
        // data4 holds the last eight bytes in reading order, 98 20 00 40 05 19 B8 D3, so the group
        // "9820" supplies its first two elements.
        EXPECT_EQ(guid->data4[0], 0x98u);
        EXPECT_EQ(guid->data4[7], 0xD3u);
        EXPECT_EQ(formatGuid(*guid), canonical);
    }
}

TEST(Guid, refusesMalformedText)
{
    // The leading space and the plus sign are here because number parsing in the manner of strtoul
    // would accept both. The other entries break the braces, the digit count, the hyphens or a
    // single digit at either end.
    for (const char* text : {"", "{}", "{FF7B37E0-9BCD-11CF-9820-00400519B8D3", "FF7B37E0-9BCD-11CF-9820-00400519B8D3}",
                             "{FF7B37E0-9BCD-11CF-9820-00400519B8D}", "{FF7B37E0-9BCD-11CF-9820-00400519B8D3F}",
                             "{FF7B37E0 9BCD-11CF-9820-00400519B8D3}", "{FF7B37E0-9BCD-11CF-982000400519B8D3-}",
                             "{GF7B37E0-9BCD-11CF-9820-00400519B8D3}", "{FF7B37E0-9BCD-11CF-9820-00400519B8DZ}",
                             " {FF7B37E0-9BCD-11CF-9820-00400519B8D3}", "{+F7B37E0-9BCD-11CF-9820-00400519B8D3}"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseGuid(text));
    }
}

TEST(Guid, wellKnownInterfaceIdentifiersHaveTheirPublishedValues)
{
    // Peers compare these numbers; a typo would make every query fail.
    EXPECT_EQ(formatGuid(IID_IUnknown), "{00000000-0000-0000-C000-000000000046}");
    EXPECT_EQ(formatGuid(IID_IClassFactory), "{00000001-0000-0000-C000-000000000046}");
    EXPECT_EQ(formatGuid(IID_IDispatch), "{00020400-0000-0000-C000-000000000046}");
    EXPECT_EQ(formatGuid(IID_IOleObject), "{00000112-0000-0000-C000-000000000046}");
    EXPECT_EQ(formatGuid(IID_IPersistStreamInit), "{7FD52380-4E07-101B-AE2D-08002B2EC713}");
    EXPECT_EQ(formatGuid(IID_IViewObject), "{0000010D-0000-0000-C000-000000000046}");
    EXPECT_EQ(formatGuid(IID_ISpecifyPropertyPages), "{B196B28B-BAB4-101A-B69C-00AA00341D07}");
    EXPECT_EQ(formatGuid(IID_IPropertyPage), "{B196B28D-BAB4-101A-B69C-00AA00341D07}");
    EXPECT_EQ(formatGuid(IID_IProvideClassInfo), "{B196B283-BAB4-101A-B69C-00AA00341D07}");
}

TEST(Guid, malformedLiteralAborts)
{
    // The statement runs in a child process, so its abort does not end the test run; the text is
    // matched against what the child writes to stderr.
    EXPECT_DEATH(guidFromLiteral("{not-a-guid}"), "malformed identifier literal");
    EXPECT_EQ(guidFromLiteral("00020400-0000-0000-C000-000000000046"), IID_IDispatch);
}

TEST(StandardDescription, givesTheTextsCallersShow)
{
    const struct {
        HRESULT code;
        const char* text;
    } cases[] = {
        {DISP_E_TYPEMISMATCH, "Type mismatch."},
        {DISP_E_UNKNOWNNAME, "Unknown name."},
        {DISP_E_MEMBERNOTFOUND, "Member not found."},
        {DISP_E_OVERFLOW, "Out of present range."},
        {DISP_E_BADPARAMCOUNT, "Invalid number of parameters."},
        {CTL_E_SETNOTSUPPORTED, "Property is read-only."},
        {REGDB_E_CLASSNOTREG, "Class not registered."},
        {CO_E_DLLNOTFOUND, "DLL for class not found."},
        {E_NOINTERFACE, "No such interface supported."},
        {S_OK, ""},
        {hr(0x800A03E8), ""}, // a control's own code carries its own description
    };
    // A code without a standard text must give an empty string. Failures print the code in
    // hexadecimal, as the table writes its last one.
    for (const auto& c : cases)
        EXPECT_EQ(standardDescription(c.code), c.text) << std::hex << c.code;
}

} // namespace
