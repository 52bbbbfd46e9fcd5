#include "platform/automation/Dispatch.h"

#include <exception>
#include <string_view>

namespace automation {
namespace {

// Fills the caller's ExcepInfo; runs inside a catch handler, so it throws nothing
// (short of memory, the texts are left out but the code still reaches the caller).
HRESULT raise(ExcepInfo* excep, const std::string& source, HRESULT scode, std::string_view description,
              std::uint32_t helpContext) noexcept
{
    if (!excep)
        return DISP_E_EXCEPTION;
    *excep = ExcepInfo{};
    excep->helpContext = helpContext;
    excep->scode = scode;
    try {
        excep->source = source;
        excep->description = description.empty() ? standardDescription(scode) : std::string(description);
    } catch (...) {
    }
    return DISP_E_EXCEPTION;
}

// The call itself, once the member and the call kind are known to match.
HRESULT dispatch(const MemberDesc& member, std::uint16_t flags, const DispParams& params, Variant* result,
                 std::uint32_t* argError, const MemberCallbacks& callbacks)
{
    if (member.kind == MemberKind::Property) {
        if (flags & DISPATCH_PROPERTYPUT) {
            if (params.args.size() != 1)
                return DISP_E_BADPARAMCOUNT;
            if (!callbacks.put)
                return DISP_E_MEMBERNOTFOUND;
            Variant value;
            if (const HRESULT converted = changeType(params.args[0], member.type, value); failed(converted)) {
                if (argError)
                    *argError = 0;
                return converted;
            }
            callbacks.put(member, value);
            return S_OK;
        }
        // Clients ask for a property with METHOD | PROPERTYGET when they cannot
        // tell the two apart; METHOD alone is not a read.
        if (!(flags & DISPATCH_PROPERTYGET) || !callbacks.get)
            return DISP_E_MEMBERNOTFOUND;
        if (!params.args.empty())
            return DISP_E_BADPARAMCOUNT;
        Variant value = callbacks.get(member);
        if (result)
            *result = std::move(value);
        return S_OK;
    }

    if (!(flags & DISPATCH_METHOD) || (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) || !callbacks.call)
        return DISP_E_MEMBERNOTFOUND;
    if (!params.args.empty())
        return DISP_E_BADPARAMCOUNT;
    Variant value = callbacks.call(member);
    if (result)
        *result = std::move(value);
    return S_OK;
}

} // namespace

HRESULT invokeMember(const InterfaceDesc& iface, const std::string& source, DISPID member, std::uint16_t flags,
                     const DispParams& params, Variant* result, ExcepInfo* excep, std::uint32_t* argError,
                     const MemberCallbacks& callbacks)
{
    const MemberDesc* desc = iface.find(member);
    if (!desc)
        return DISP_E_MEMBERNOTFOUND;
    // No exception may leave Invoke: the caller may be a script host or another
    // library that knows nothing of C++ exceptions.
    try {
        return dispatch(*desc, flags, params, result, argError, callbacks);
    } catch (const DispatchError& error) {
        // A member that raises a success code still failed: its caller sees E_FAIL.
        const HRESULT scode = failed(error.scode) ? error.scode : E_FAIL;
        return raise(excep, source, scode, error.description, error.helpContext);
    } catch (const std::exception& error) {
        return raise(excep, source, E_FAIL, error.what(), 0);
    } catch (...) {
        return raise(excep, source, E_FAIL, {}, 0);
    }
}

HRESULT idsOfNames(const InterfaceDesc& iface, const std::vector<std::string>& names, std::vector<DISPID>& dispids)
{
    dispids.assign(names.size(), DISPID_UNKNOWN);
    HRESULT result = S_OK;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (const MemberDesc* m = iface.find(std::string_view(names[i])))
            dispids[i] = m->dispid;
        else
            result = DISP_E_UNKNOWNNAME;
    }
    return result;
}

} // namespace automation
