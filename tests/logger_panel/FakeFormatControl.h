#pragma once
// A capture control that answers only what the format figures read: Channels,
// BitsPerSample and SamplesPerSec, each of which a test can set or make fail
// as a control that raises an error would.

#include "logger/CaptureControl.h"
#include "platform/automation/Interfaces.h"

#include <cstdint>

class FakeFormatControl : public automation::IDispatch {
public:
    std::int16_t channels = 1;
    std::int16_t bitsPerSample = 8;
    std::int32_t samplesPerSec = 8000;
    bool channelsFails = false;
    bool bitsFails = false;
    bool samplesFails = false;

    // A new fake; the returned pointer holds its only reference.
    static automation::ComPtr<FakeFormatControl> create();

    automation::HRESULT QueryInterface(const automation::IID& iid, void** out) override;
    std::uint32_t AddRef() override { return ++references_; }
    std::uint32_t Release() override;
    automation::HRESULT GetTypeInfoCount(std::uint32_t* count) override;
    automation::HRESULT GetTypeLibrary(const automation::TypeLibrary** library, std::uint32_t* index) override;
    automation::HRESULT GetIDsOfNames(const std::vector<std::string>& names,
                                      std::vector<automation::DISPID>& dispids) override;
    automation::HRESULT Invoke(automation::DISPID member, std::uint16_t flags, const automation::DispParams& params,
                               automation::Variant* result, automation::ExcepInfo* excep,
                               std::uint32_t* argError) override;

private:
    FakeFormatControl() = default;
    virtual ~FakeFormatControl() = default;
    std::uint32_t references_ = 1;
};

// The logger's wrapper around `fake` (which keeps its own reference).
inline logger::CaptureControl wrapFake(const automation::ComPtr<FakeFormatControl>& fake)
{
    fake->AddRef();
    return logger::CaptureControl(automation::ComPtr<automation::IDispatch>::attach(fake.get()));
}
