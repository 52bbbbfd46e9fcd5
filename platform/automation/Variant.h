#pragma once
// The variant type: the values that cross the dispatch interface.
//
// Only the kinds that the control's interface carries are supported: empty,
// 16- and 32-bit integers, the 16-bit boolean (true is -1, false is 0) and
// text. Text is UTF-8 here.

#include "platform/automation/Types.h"

#include <cstdint>
#include <string>

namespace automation {

enum class VarType : std::uint16_t {
    Empty = 0,
    I2 = 2,
    I4 = 3,
    Bstr = 8,
    Bool = 11,
};

constexpr std::int16_t VARIANT_TRUE = -1;
constexpr std::int16_t VARIANT_FALSE = 0;

struct Variant {
    VarType type = VarType::Empty;
    std::int32_t integer = 0; // I2, I4 and Bool (as -1 or 0)
    std::string text;         // Bstr

    static Variant i2(std::int16_t v) { return {VarType::I2, v, {}}; }
    static Variant i4(std::int32_t v) { return {VarType::I4, v, {}}; }
    static Variant boolean(bool v) { return {VarType::Bool, v ? VARIANT_TRUE : VARIANT_FALSE, {}}; }
    static Variant bstr(std::string v) { return {VarType::Bstr, 0, std::move(v)}; }

    friend bool operator==(const Variant&, const Variant&) = default;
};

// The automation layer's conversion of a value to another kind, used before a
// property put reaches the control:
//   - integer kinds to a narrower one: DISP_E_OVERFLOW when the value does not fit;
//   - text to an integer kind: the text, trimmed of blanks, must be a decimal
//     number (an optional sign, digits, an optional fraction that is rounded half
//     to even), "True" or "False"; anything else is DISP_E_TYPEMISMATCH, a number
//     out of range DISP_E_OVERFLOW;
//   - integers to text: decimal; booleans to text: "True" or "False";
//   - anything to Bool: non-zero is true; text as for integers;
//   - Empty converts to 0, false or "".
// On failure `out` is left unchanged.
HRESULT changeType(const Variant& in, VarType to, Variant& out);

// The value as the test container prints it: decimal numbers, booleans as -1
// or 0, text as it stands, nothing for Empty.
std::string displayText(const Variant& v);

} // namespace automation
