#pragma once
// The automation layer between IDispatch::Invoke and an object's members.
//
// An object describes its interface in its type library and hands Invoke to
// invokeMember with three callbacks. This layer checks the DISPID and the call
// kind, converts a put value to the property's declared type (so a text that is
// not a number never reaches a 16-bit property: DISP_E_TYPEMISMATCH), and turns
// a DispatchError thrown by a callback into DISP_E_EXCEPTION with its ExcepInfo.

#include "platform/automation/Interfaces.h"
#include "platform/automation/TypeLibrary.h"

#include <functional>
#include <stdexcept>
#include <string>

namespace automation {

// Thrown by a member to raise an automation error to its caller.
class DispatchError : public std::runtime_error {
public:
    DispatchError(HRESULT scode, std::string description, std::uint32_t helpContext = 0)
        : std::runtime_error(description), scode(scode), description(std::move(description)), helpContext(helpContext)
    {
    }
    HRESULT scode;
    std::string description;
    std::uint32_t helpContext;
};

struct MemberCallbacks {
    // Return the property's value, already of its declared type.
    std::function<Variant(const MemberDesc&)> get;
    // `value` is already converted to the property's declared type.
    std::function<void(const MemberDesc&, const Variant& value)> put;
    // Methods take no arguments in this object model's servers.
    std::function<Variant(const MemberDesc&)> call;
};

// `source` is written into ExcepInfo::source (the server's ProgID, say).
HRESULT invokeMember(const InterfaceDesc& iface, const std::string& source, DISPID member, std::uint16_t flags,
                     const DispParams& params, Variant* result, ExcepInfo* excep, std::uint32_t* argError,
                     const MemberCallbacks& callbacks);

// GetIDsOfNames over a type-library interface.
HRESULT idsOfNames(const InterfaceDesc& iface, const std::vector<std::string>& names, std::vector<DISPID>& dispids);

} // namespace automation
