/*
 * Drives an automation control through its dispatch interface and turns failures into exceptions.
 * The constructor creates the control, gives it a site and then loads a byte image of its
 * properties. The typed members go through get, put or call, which meet in invoke; there a missing
 * control or a failed HRESULT becomes a CaptureControlError, so a caller gets a value only from a
 * call that succeeded. After release, which the destructor shares, those members throw.
 */
#include "logger/CaptureControl.h"

#include "capture/contract/PeltavoxContract.h"
#include "platform/automation/Creation.h"
#include "platform/debug/DebugOutput.h"
#include "platform/window/qt/QtMessageLoop.h"

using namespace automation;

namespace logger {
namespace {

// Lowest byte first, whatever the machine's own order: 635 (0x027B) in 4 bytes becomes 7B 02 00
// 00. `bytes` must not exceed 4, since shifting a 32-bit value by 32 is undefined.
void appendLE(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The main window is the control's container.
StaticSite containerSite;

std::string describe(HRESULT code, const ExcepInfo& excep)
{
    // DISP_E_EXCEPTION says only that the control raised an error; what happened is in its own
    // text, when it gave one.
    if (code == DISP_E_EXCEPTION && !excep.description.empty())
        return excep.description;
    return standardDescription(code);
}

} // namespace

CaptureControlError::CaptureControlError(const std::string& member, HRESULT code, const std::string& description)
    : std::runtime_error(member + ": " + description), code(code)
{
}

std::vector<std::uint8_t> CaptureControl::mainFormState()
{
    // The fields carry no tags, so their order and widths are the format (37 bytes): a changed
    // width shifts everything after it.
    std::vector<std::uint8_t> s;
    appendLE(s, 0x00010000, 4); // version 1.0
    appendLE(s, 635, 4);        // width, HIMETRIC
    appendLE(s, 582, 4);        // height
    appendLE(s, 0, 4);          // stock properties
    appendLE(s, 20000, 4);      // BufferSize
    s.push_back(0);             // FileName ""
    appendLE(s, 1, 2);          // Channels
    appendLE(s, 1, 2);          // Format
    appendLE(s, 8000, 4);       // SamplesPerSec
    appendLE(s, 8, 2);          // BitsPerSample
    // Depends on the fields above: 1 channel x 8 bits / 8 = 1 byte a frame, hence 8000 bytes a
    // second below. With 16 bits these would be 2 and 16000.
    appendLE(s, 1, 2);          // BlockAlign
    appendLE(s, 8000, 4);       // AvgBytesPerSec
    return s;
}

CaptureControl::CaptureControl(const std::vector<std::uint8_t>& state)
{
    // The control's buffer notifications arrive through the main window's loop.
    window::setMessageLoop(&window::qtMessageLoop());
    const HRESULT created = createInstance(peltavox::CLSID_Peltavox, IID_IDispatch, control_.put(), &why_);
    // A success code without a pointer counts as a failure too.
    if (failed(created) || !control_) {
        control_.reset();
        if (why_.empty())
            why_ = standardDescription(created);
        debug::write("The capture control could not be created: " + why_ + "\n");
        return;
    }
    if (auto object = control_.query<IOleObject>(IID_IOleObject))
        object->SetClientSite(&containerSite);
    if (auto persist = control_.query<IPersistStreamInit>(IID_IPersistStreamInit)) {
        if (failed(persist->Load(state))) {
            debug::write("The capture control refused its stored state; it starts with its defaults\n");
            // After a refused Load the control still needs its initialisation, which InitNew gives
            // without a stream.
            persist->InitNew();
        }
    }
}

CaptureControl::CaptureControl(ComPtr<IDispatch> control) : control_(std::move(control)) {}

CaptureControl::~CaptureControl()
{
    release();
}

void CaptureControl::release()
{
    if (!control_)
        return;
    // The site is taken back while control_ still reaches the object: another reference could keep
    // it alive after the reset.
    if (auto object = control_.query<IOleObject>(IID_IOleObject))
        object->SetClientSite(nullptr);
    control_.reset();
}

Variant CaptureControl::invoke(DISPID id, const char* name, std::uint16_t flags, const DispParams& params)
{
    if (!control_)
        throw CaptureControlError(name, REGDB_E_CLASSNOTREG, why_);
    Variant result;
    ExcepInfo excep;
    std::uint32_t argError = 0;
    const HRESULT hr = control_->Invoke(id, flags, params, &result, &excep, &argError);
    // describe needs hr itself to recognise a raised error, while the exception carries the
    // control's more specific scode.
    if (failed(hr))
        throw CaptureControlError(name, hr == DISP_E_EXCEPTION ? excep.scode : hr, describe(hr, excep));
    return result;
}

Variant CaptureControl::get(DISPID id, const char* name)
{
    return invoke(id, name, DISPATCH_PROPERTYGET, {});
}

void CaptureControl::put(DISPID id, const char* name, const Variant& value)
{
    invoke(id, name, DISPATCH_PROPERTYPUT, DispParams{{value}});
}

Variant CaptureControl::call(DISPID id, const char* name)
{
    return invoke(id, name, DISPATCH_METHOD, {});
}

std::string CaptureControl::fileName()
{
    return get(peltavox::dispidFileName, "FileName").text;
}

void CaptureControl::setFileName(const std::string& name)
{
    put(peltavox::dispidFileName, "FileName", Variant::bstr(name));
}

std::int32_t CaptureControl::samplesPerSec()
{
    return get(peltavox::dispidSamplesPerSec, "SamplesPerSec").integer;
}

void CaptureControl::setSamplesPerSec(std::int32_t value)
{
    put(peltavox::dispidSamplesPerSec, "SamplesPerSec", Variant::i4(value));
}

std::int16_t CaptureControl::bitsPerSample()
{
    return static_cast<std::int16_t>(get(peltavox::dispidBitsPerSample, "BitsPerSample").integer);
}

void CaptureControl::setBitsPerSample(std::int16_t value)
{
    put(peltavox::dispidBitsPerSample, "BitsPerSample", Variant::i2(value));
}

std::int16_t CaptureControl::channels()
{
    return static_cast<std::int16_t>(get(peltavox::dispidChannels, "Channels").integer);
}

void CaptureControl::setChannels(std::int16_t value)
{
    put(peltavox::dispidChannels, "Channels", Variant::i2(value));
}

bool CaptureControl::recording()
{
    // Automation's true is -1, so the test is against 0, not for 1.
    return get(peltavox::dispidRecording, "Recording").integer != 0;
}

std::optional<peltavox::FirstFrameTime> CaptureControl::firstFrameTime()
{
    // Only the text can lead to nullopt; a failed call still throws.
    return peltavox::parseFirstFrameTime(get(peltavox::dispidFirstFrameTime, "FirstFrameTime").text);
}

std::int16_t CaptureControl::recordStart()
{
    // The control's answer is passed on unjudged, cut to 16 bits.
    return static_cast<std::int16_t>(call(peltavox::dispidRecordStart, "RecordStart").integer);
}

std::int16_t CaptureControl::recordStop()
{
    return static_cast<std::int16_t>(call(peltavox::dispidRecordStop, "RecordStop").integer);
}

} // namespace logger
