#pragma once
// Result codes, class identifiers and the small value types of the object model.
// The numeric values are the ones the control's callers and peers expect; they
// are part of the interface, not an implementation detail.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace automation {

using HRESULT = std::int32_t;
using DISPID = std::int32_t;

constexpr HRESULT hr(std::uint32_t code) { return static_cast<HRESULT>(code); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = hr(0x80004001);
constexpr HRESULT E_NOINTERFACE = hr(0x80004002);
constexpr HRESULT E_POINTER = hr(0x80004003);
constexpr HRESULT E_FAIL = hr(0x80004005);
constexpr HRESULT E_UNEXPECTED = hr(0x8000FFFF);
constexpr HRESULT E_OUTOFMEMORY = hr(0x8007000E);
constexpr HRESULT E_INVALIDARG = hr(0x80070057);
constexpr HRESULT STG_E_READFAULT = hr(0x8003001E);
constexpr HRESULT CLASS_E_NOAGGREGATION = hr(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hr(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = hr(0x80040154);
constexpr HRESULT CO_E_DLLNOTFOUND = hr(0x8004015F);
constexpr HRESULT CO_E_ERRORINDLL = hr(0x800401F9);
constexpr HRESULT SELFREG_E_TYPELIB = hr(0x80040200);
constexpr HRESULT SELFREG_E_CLASS = hr(0x80040201);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = hr(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = hr(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = hr(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = hr(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = hr(0x80020006);
constexpr HRESULT DISP_E_EXCEPTION = hr(0x80020009);
constexpr HRESULT DISP_E_OVERFLOW = hr(0x8002000A);
constexpr HRESULT DISP_E_BADPARAMCOUNT = hr(0x8002000E);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = hr(0x8002000F);
constexpr HRESULT OLE_E_NOEXTENT = hr(0x80040009);
// Errors of the control facility (0x800A....): what a control raises to its caller.
constexpr HRESULT CTL_E_SETNOTSUPPORTED = hr(0x800A017F);

constexpr bool succeeded(HRESULT h) { return h >= 0; }
constexpr bool failed(HRESULT h) { return h < 0; }

// The standard text for a result code that carries no description of its own,
// e.g. "Type mismatch." for DISP_E_TYPEMISMATCH; empty when there is none.
std::string standardDescription(HRESULT h);
// "0x80040154": a result code as the tools print it.
std::string formatResult(HRESULT h);

// A 128-bit class or interface identifier.
struct GUID {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    friend bool operator==(const GUID&, const GUID&) = default;
};
using CLSID = GUID;
using IID = GUID;

// "{FF7B37E0-9BCD-11CF-9820-00400519B8D3}" (braces optional, any case).
std::optional<GUID> parseGuid(std::string_view text);
// Upper-case, with braces, as identifiers are written in the class registry.
std::string formatGuid(const GUID& guid);
// For constants in code; aborts the build of a constant on a malformed literal.
GUID guidFromLiteral(std::string_view text);

struct Size {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
};

} // namespace automation
