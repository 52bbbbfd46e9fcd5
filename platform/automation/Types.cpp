/*
 * Converts GUIDs between text and binary form, and result codes to text. One constexpr parser
 * serves every route in: literal runs it at compile time for the interface identifiers, parseGuid
 * hands its optional to the caller, and guidFromLiteral aborts when it fails. formatGuid writes
 * the braced upper-case form, which the parser reads back to the same value. The only data held
 * here is constant, so no call depends on an earlier one.
 */
#include "platform/automation/Interfaces.h"
#include "platform/automation/Types.h"

#include "platform/ascii/AsciiText.h"

#include <cstdio>
#include <cstdlib>

namespace automation {
namespace {

// Reads `digits` hex digits at `pos`; false when any of them is not one.
constexpr bool readHex(std::string_view text, std::size_t pos, std::size_t digits, std::uint64_t& value)
{
    // Does no bounds check: the caller guarantees that `pos + digits` lies within the text. After
    // a false return `value` holds only the digits read so far and must not be used.
    value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int d = ascii::hexValue(text[pos + i]);
        if (d < 0)
            return false;
        // Each digit moves the earlier ones up four bits: "1F" gives 1, then 1 << 4 | 15 = 31. Up
        // to 16 digits fit.
        value = value << 4 | static_cast<std::uint64_t>(d);
    }
    return true;
}

// Usable in constant expressions, so the identifiers below are constant
// initialised and can be used from any other library's static initialisers.
constexpr std::optional<GUID> parse(std::string_view text)
{
    // 38 is the 36-character form plus two braces. A single brace makes 37 characters, which is
    // not stripped and fails the length test below.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    // The length is tested first, so the hyphen look-ups and every later readHex stay inside the
    // text.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
    GUID guid;
    std::uint64_t v = 0;
    if (!readHex(text, 0, 8, v))
        return std::nullopt;
    // The narrowing casts lose nothing: eight hex digits fill 32 bits, and the four-digit groups
    // below fill 16.
    guid.data1 = static_cast<std::uint32_t>(v);
    if (!readHex(text, 9, 4, v))
        return std::nullopt;
    guid.data2 = static_cast<std::uint16_t>(v);
    if (!readHex(text, 14, 4, v))
        return std::nullopt;
    guid.data3 = static_cast<std::uint16_t>(v);
    // The last two groups are the eight bytes of data4, written in order.
    constexpr std::size_t bytePos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    // The offsets step over the hyphen at 23: two bytes come from 19 and 21, six from 24 onwards.
    // "C000-000000000046" gives C0 00, then 00 00 00 00 00 46.
    for (std::size_t i = 0; i < 8; ++i) {
        if (!readHex(text, bytePos[i], 2, v))
            return std::nullopt;
        guid.data4[i] = static_cast<std::uint8_t>(v);
    }
    return guid;
}

// consteval forces the parse to happen during compilation, so no failure path is left for run
// time.
consteval GUID literal(std::string_view text)
{
    const std::optional<GUID> guid = parse(text);
    if (!guid)
        throw "malformed identifier literal"; // not a constant expression: the build fails
    return *guid;
}

} // namespace

// A const at namespace scope has internal linkage by default; the extern declarations in
// Interfaces.h, included above, are what let other files link to these. constinit rejects any
// initialiser that would have to run at startup.
constinit const IID IID_IUnknown = literal("{00000000-0000-0000-C000-000000000046}");
constinit const IID IID_IClassFactory = literal("{00000001-0000-0000-C000-000000000046}");
constinit const IID IID_IDispatch = literal("{00020400-0000-0000-C000-000000000046}");
constinit const IID IID_IOleObject = literal("{00000112-0000-0000-C000-000000000046}");
constinit const IID IID_IPersistStreamInit = literal("{7FD52380-4E07-101B-AE2D-08002B2EC713}");
constinit const IID IID_IViewObject = literal("{0000010D-0000-0000-C000-000000000046}");
constinit const IID IID_ISpecifyPropertyPages = literal("{B196B28B-BAB4-101A-B69C-00AA00341D07}");
constinit const IID IID_IPropertyPage = literal("{B196B28D-BAB4-101A-B69C-00AA00341D07}");
constinit const IID IID_IProvideClassInfo = literal("{B196B283-BAB4-101A-B69C-00AA00341D07}");

// A code that is not listed gives an empty string, so callers must be ready for no description.
std::string standardDescription(HRESULT h)
{
    switch (h) {
    case E_NOTIMPL: return "Not implemented.";
    case E_NOINTERFACE: return "No such interface supported.";
    case E_POINTER: return "Invalid pointer.";
    case E_FAIL: return "Unspecified error.";
    case E_UNEXPECTED: return "Catastrophic failure.";
    case E_OUTOFMEMORY: return "Out of memory.";
    case E_INVALIDARG: return "The parameter is incorrect.";
    case STG_E_READFAULT: return "A disk error occurred during a read operation.";
    case CLASS_E_NOAGGREGATION: return "Class does not support aggregation.";
    case CLASS_E_CLASSNOTAVAILABLE: return "Class factory cannot supply requested class.";
    case REGDB_E_CLASSNOTREG: return "Class not registered.";
    case CO_E_DLLNOTFOUND: return "DLL for class not found.";
    case CO_E_ERRORINDLL: return "Error in the DLL.";
    case SELFREG_E_TYPELIB: return "The type library could not be registered.";
    case SELFREG_E_CLASS: return "The class could not be registered.";
    case DISP_E_UNKNOWNINTERFACE: return "Unknown interface.";
    case DISP_E_MEMBERNOTFOUND: return "Member not found.";
    case DISP_E_PARAMNOTFOUND: return "Parameter not found.";
    case DISP_E_TYPEMISMATCH: return "Type mismatch.";
    case DISP_E_UNKNOWNNAME: return "Unknown name.";
    case DISP_E_EXCEPTION: return "Exception occurred.";
    case DISP_E_OVERFLOW: return "Out of present range.";
    case DISP_E_BADPARAMCOUNT: return "Invalid number of parameters.";
    case DISP_E_PARAMNOTOPTIONAL: return "Parameter not optional.";
    case OLE_E_NOEXTENT: return "The object has no extent.";
    case CTL_E_SETNOTSUPPORTED: return "Property is read-only.";
    // The low 16 bits carry the decimal error number: 0x17C is 380 and 0x18A is 394.
    case hr(0x800A017C): return "Invalid property value.";   // 380
    case hr(0x800A018A): return "Property is write-only.";   // 394
    case hr(0x800A0005): return "Invalid procedure call or argument.";
    default: return {};
    }
}

std::string formatResult(HRESULT h)
{
    // Eleven characters hold "0x", eight digits and the terminator. The cast to unsigned prints a
    // negative failure code by its bit pattern, as E_FAIL gives 0x80004005.
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(h));
    return text;
}

// For text that arrives at run time: malformed input is an ordinary empty result, and the braces
// are optional.
std::optional<GUID> parseGuid(std::string_view text)
{
    return parse(text);
}

std::string formatGuid(const GUID& g)
{
    // 38 characters plus the terminator. Zero padding keeps every group at full width, which the
    // parser's fixed offsets rely on.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(g.data1),
                  static_cast<unsigned>(g.data2), static_cast<unsigned>(g.data3), g.data4[0], g.data4[1], g.data4[2],
                  g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

// For identifiers written in code but parsed at run time. Malformed text ends the process, so text
// from outside belongs in parseGuid.
GUID guidFromLiteral(std::string_view text)
{
    const std::optional<GUID> guid = parse(text);
    if (!guid) {
        // The explicit precision is needed because a string_view need not end in a null character.
        std::fprintf(stderr, "automation: malformed identifier literal \"%.*s\"\n", static_cast<int>(text.size()),
                     text.data());
        std::abort();
    }
    return *guid;
}

} // namespace automation
