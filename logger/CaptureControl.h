#pragma once
// The logger's side of the capture control: `Peltavox1`, created by class
// identifier and reached only through its dispatch interface. Each member is a
// typed call of one dispatch member; a failure (an error the control raised, a
// control that is missing) throws CaptureControlError, which the logger's
// error resumption absorbs.

#include "capture/contract/PeltavoxContract.h"
#include "platform/automation/Interfaces.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace logger {

class CaptureControlError : public std::runtime_error {
public:
    CaptureControlError(const std::string& member, automation::HRESULT code, const std::string& description);
    automation::HRESULT code;
};

class CaptureControl {
public:
    // The state the main window keeps for its control: BufferSize 20000, FileName
    // "", Channels 1, Format 1, SamplesPerSec 8000, BitsPerSample 8, BlockAlign 1,
    // AvgBytesPerSec 8000, extent 635 x 582.
    static std::vector<std::uint8_t> mainFormState();

    // Creates the control through the class registry, sites it and loads
    // `state`. Without a registered control the object exists but every member
    // throws; `why` tells what failed (also written to the debug channel).
    explicit CaptureControl(const std::vector<std::uint8_t>& state = mainFormState());
    // Wraps a control created elsewhere (tests).
    explicit CaptureControl(automation::ComPtr<automation::IDispatch> control);
    ~CaptureControl();
    CaptureControl(const CaptureControl&) = delete;
    CaptureControl& operator=(const CaptureControl&) = delete;

    bool isCreated() const { return static_cast<bool>(control_); }
    const std::string& why() const { return why_; }

    std::string fileName();
    void setFileName(const std::string& name);
    std::int32_t samplesPerSec();
    void setSamplesPerSec(std::int32_t value);
    std::int16_t bitsPerSample();
    void setBitsPerSample(std::int16_t value);
    std::int16_t channels();
    void setChannels(std::int16_t value);
    bool recording();
    // FirstFrameTime: when the running (or last) recording's first frame was
    // captured; nullopt while the control has none ("") or gives a text that
    // does not parse.
    std::optional<peltavox::FirstFrameTime> firstFrameTime();
    std::int16_t recordStart();
    std::int16_t recordStop();

    // Destroys the control now (a running recording is finished as it goes).
    void release();

private:
    automation::Variant invoke(automation::DISPID id, const char* name, std::uint16_t flags,
                               const automation::DispParams& params);
    automation::Variant get(automation::DISPID id, const char* name);
    void put(automation::DISPID id, const char* name, const automation::Variant& value);
    automation::Variant call(automation::DISPID id, const char* name);

    automation::ComPtr<automation::IDispatch> control_;
    std::string why_;
};

} // namespace logger
