/*
 * Converts a variant from one kind to another and renders variants as text. changeType picks its
 * route by the target kind: text is built directly, while for integer and boolean targets the
 * source is brought down to a 64-bit integer and handed to fromInteger, the one place where range
 * is checked. Text sources first go through parseNumber, which keeps text that is no number apart
 * from a number too large to hold. displayText stands apart and converts nothing.
 */
#include "platform/automation/Variant.h"

#include "platform/ascii/AsciiText.h"

#include <limits>
#include <optional>
#include <string_view>

namespace automation {
namespace {

// A number read from text. Magnitudes are capped far beyond any 32-bit value,
// so the arithmetic below never overflows whatever the length of the text.
struct TextNumber {
    std::int64_t value = 0;
    bool huge = false; // beyond every integer kind
};

// The digit loop tests this limit before it multiplies, so a magnitude below 10^15 grows to less
// than 10^16, well inside 64 bits. Sixteen significant digits still give an exact value; a
// seventeenth sets huge. Leading zeros keep the magnitude at 0 and never count towards it.
constexpr std::uint64_t kHugeMagnitude = 1'000'000'000'000'000ULL;

// The text to a number, or nullopt when it is not one (type mismatch).
std::optional<TextNumber> parseNumber(std::string_view text)
{
    text = ascii::trim(text, ascii::kWhitespace);
    if (ascii::equalNoCase(text, "True"))
        return TextNumber{VARIANT_TRUE, false};
    if (ascii::equalNoCase(text, "False"))
        return TextNumber{VARIANT_FALSE, false};

    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };

    const std::size_t intStart = pos;
    while (pos < text.size() && isDigit(text[pos]))
        ++pos;
    const std::string_view intDigits = text.substr(intStart, pos - intStart);
    std::string_view fracDigits;
    if (pos < text.size() && text[pos] == '.') {
        const std::size_t fracStart = ++pos;
        while (pos < text.size() && isDigit(text[pos]))
            ++pos;
        fracDigits = text.substr(fracStart, pos - fracStart);
    }
    // Leftover characters, or no digit on either side of the point, make the text no number:
    // "12a", "+" and "." fail here, while "5." and ".5" pass.
    if (pos != text.size() || (intDigits.empty() && fracDigits.empty()))
        return std::nullopt;

    TextNumber number;
    std::uint64_t magnitude = 0;
    for (char c : intDigits) {
        if (magnitude >= kHugeMagnitude) {
            number.huge = true;
            break;
        }
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (!number.huge && !fracDigits.empty()) {
        // Round half to even on the decimal digits themselves, so "2.5" is exactly half.
        const int first = fracDigits.front() - '0';
        const bool restNonZero = fracDigits.substr(1).find_first_not_of('0') != std::string_view::npos;
        // Rounding works on the magnitude, before the sign goes on: "2.5" stays 2, "3.5" becomes 4
        // and "2.51" becomes 3. Range is checked afterwards, so "32767.5" becomes 32768 and
        // overflows an I2, while "-32768.5" becomes -32768 and fits.
        if (first > 5 || (first == 5 && (restNonZero || magnitude % 2 == 1)))
            ++magnitude;
    }
    const auto signedMagnitude = static_cast<std::int64_t>(magnitude);
    number.value = negative ? -signedMagnitude : signedMagnitude;
    return number;
}

bool fits(std::int64_t value, VarType to)
{
    switch (to) {
    case VarType::I2:
        return value >= std::numeric_limits<std::int16_t>::min() && value <= std::numeric_limits<std::int16_t>::max();
    case VarType::I4:
        return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
    // fromInteger settles Bool before it asks, so its calls never end here.
    default:
        return true;
    }
}

bool isIntegerKind(VarType t)
{
    return t == VarType::I2 || t == VarType::I4 || t == VarType::Bool;
}

// An integer value to an integer kind.
HRESULT fromInteger(std::int64_t value, bool huge, VarType to, Variant& out)
{
    // Bool must come before the range check, since a number of whatever size has a truth value. A
    // huge one is true by its flag alone, as its value holds only the leading digits. Text such as
    // "0.4" arrives already rounded to 0 and is false.
    if (to == VarType::Bool) {
        out = Variant::boolean(huge || value != 0);
        return S_OK;
    }
    if (huge || !fits(value, to))
        return DISP_E_OVERFLOW;
    out = Variant{to, static_cast<std::int32_t>(value), {}};
    return S_OK;
}

} // namespace

HRESULT changeType(const Variant& in, VarType to, Variant& out)
{
    // Built aside and assigned last: `out` is untouched on failure, and may be `in`.
    Variant converted;
    HRESULT result = S_OK;
    if (to == VarType::Empty) {
        converted = Variant{};
    } else if (to == VarType::Bstr) {
        switch (in.type) {
        case VarType::Empty: converted = Variant::bstr({}); break;
        case VarType::I2:
        case VarType::I4: converted = Variant::bstr(std::to_string(in.integer)); break;
        case VarType::Bool: converted = Variant::bstr(in.integer != 0 ? "True" : "False"); break;
        case VarType::Bstr: converted = in; break;
        default: result = DISP_E_TYPEMISMATCH; break;
        }
    } else if (isIntegerKind(to)) {
        if (in.type == VarType::Empty) {
            result = fromInteger(0, false, to, converted);
        } else if (in.type == VarType::Bool) {
            // Normalised first, so a Bool that stores 1 still converts to -1.
            result = fromInteger(in.integer != 0 ? VARIANT_TRUE : VARIANT_FALSE, false, to, converted);
        } else if (isIntegerKind(in.type)) {
            result = fromInteger(in.integer, false, to, converted);
        } else if (in.type == VarType::Bstr) {
            const std::optional<TextNumber> number = parseNumber(in.text);
            result = number ? fromInteger(number->value, number->huge, to, converted) : DISP_E_TYPEMISMATCH;
        } else {
            result = DISP_E_TYPEMISMATCH;
        }
    } else {
        result = DISP_E_TYPEMISMATCH;
    }
    if (succeeded(result))
        out = std::move(converted);
    return result;
}

std::string displayText(const Variant& v)
{
    switch (v.type) {
    case VarType::I2:
    case VarType::I4:
    case VarType::Bool: return std::to_string(v.integer);
    case VarType::Bstr: return v.text;
    default: return {};
    }
}

} // namespace automation
