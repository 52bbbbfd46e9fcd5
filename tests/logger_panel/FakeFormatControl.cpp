/*
 * Stands in for a capture control at the level of its automation interface, so the format
 * calculations can be tested without a device. Reads arrive at Invoke by member number; each one
 * returns the matching public field or, when its failure flag is set, goes through raise() to
 * report an error as a control would. The object counts its own references and deletes itself when
 * the last is released.
 */
#include "tests/logger_panel/FakeFormatControl.h"

using namespace automation;

namespace {

// Names cannot be looked up here, so a caller has to use these numbers directly.
constexpr DISPID kChannels = 2;
constexpr DISPID kBitsPerSample = 4;
constexpr DISPID kSamplesPerSec = 6;
constexpr HRESULT kRaised = hr(0x800A03E8); // a control error, as number 1000

HRESULT raise(ExcepInfo* excep)
{
    // The caller may pass no place for the details; the failure code is returned either way.
    if (excep) {
        excep->scode = kRaised;
        excep->description = "The property cannot be read";
    }
    return DISP_E_EXCEPTION;
}

} // namespace

ComPtr<FakeFormatControl> FakeFormatControl::create()
{
    // A new object already counts one reference, so attach takes that one over without adding
    // another.
    return ComPtr<FakeFormatControl>::attach(new FakeFormatControl);
}

HRESULT FakeFormatControl::QueryInterface(const IID& iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

std::uint32_t FakeFormatControl::Release()
{
    // The count is copied first because the member is gone after the delete.
    const std::uint32_t left = --references_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT FakeFormatControl::GetTypeInfoCount(std::uint32_t* count)
{
    if (count)
        *count = 0;
    return S_OK;
}

HRESULT FakeFormatControl::GetTypeLibrary(const TypeLibrary**, std::uint32_t*)
{
    return E_NOTIMPL;
}

HRESULT FakeFormatControl::GetIDsOfNames(const std::vector<std::string>&, std::vector<DISPID>&)
{
    return E_NOTIMPL;
}

HRESULT FakeFormatControl::Invoke(DISPID member, std::uint16_t flags, const DispParams&, Variant* result,
                                  ExcepInfo* excep, std::uint32_t*)
{
    // The flags are a bit mask, so a read combined with another kind of call is still answered.
    if (!(flags & DISPATCH_PROPERTYGET))
        return DISP_E_MEMBERNOTFOUND;
    Variant value;
    switch (member) {
    case kChannels:
        if (channelsFails)
            return raise(excep);
        value = Variant::i2(channels);
        break;
    case kBitsPerSample:
        if (bitsFails)
            return raise(excep);
        value = Variant::i2(bitsPerSample);
        break;
    case kSamplesPerSec:
        if (samplesFails)
            return raise(excep);
        value = Variant::i4(samplesPerSec);
        break;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
    if (result)
        *result = value;
    return S_OK;
}
