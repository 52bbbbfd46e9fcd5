/*
 * Drives the capture control through its automation interface, as a client program would. Setup
 * registers the server, creates the object, gives it a site and its saved state, and only then
 * wraps it. Tests set the recording through the wrapper, but read and write FirstFrameTime by
 * direct calls on the same object. The finished recording is read back with libsndfile.
 */
#include "tests/first_frame/FirstFrameFixture.h"

#include "capture/contract/PeltavoxContract.h"
#include "platform/automation/Creation.h"
#include "platform/window/qt/QtMessageLoop.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ServerRegistration.h"

#include <sndfile.h>

using namespace automation;

namespace {

// Static, so it outlives every control that is handed its address.
StaticSite testSite;

} // namespace

// A failed ASSERT skips the test body but not TearDown, which must therefore cope with a
// half-built fixture.
void FirstFrameFixture::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    ASSERT_EQ(testsupport::registerServer(PELTAVOX_LIBRARY, path("data")), "");
    // The control's buffer notifications come through Qt's loop, as in the program.
    window::setMessageLoop(&window::qtMessageLoop());
    std::string why;
    ASSERT_EQ(createInstance(peltavox::CLSID_Peltavox, IID_IDispatch, dispatch_.put(), &why), S_OK) << why;
    if (auto object = dispatch_.query<IOleObject>(IID_IOleObject))
        object->SetClientSite(&testSite);
    // A control that keeps its state in a stream has to be initialised before it is used.
    auto persist = dispatch_.query<IPersistStreamInit>(IID_IPersistStreamInit);
    ASSERT_TRUE(persist);
    ASSERT_EQ(persist->Load(logger::CaptureControl::mainFormState()), S_OK);
    control_ = std::make_unique<logger::CaptureControl>(dispatch_);
}

void FirstFrameFixture::TearDown()
{
    // The wrapper goes first, while the object it was built on is still held.
    control_.reset();
    if (dispatch_) {
        if (auto object = dispatch_.query<IOleObject>(IID_IOleObject))
            object->SetClientSite(nullptr);
    }
    // The site is detached by now; events still queued are run after this release.
    dispatch_.reset();
    processEvents();
}

void FirstFrameFixture::recordInto(const std::string& file, int rate, int bits, int channels)
{
    control_->setFileName(path(file));
    control_->setSamplesPerSec(rate);
    control_->setBitsPerSample(static_cast<std::int16_t>(bits));
    control_->setChannels(static_cast<std::int16_t>(channels));
}

// Looks the property up by name, as a late-bound client does, and checks that the number agrees
// with the contract.
std::string FirstFrameFixture::firstFrameText()
{
    std::vector<DISPID> ids;
    EXPECT_EQ(dispatch_->GetIDsOfNames({"FirstFrameTime"}, ids), S_OK);
    EXPECT_EQ(ids, std::vector<DISPID>{peltavox::dispidFirstFrameTime});
    Variant value;
    ExcepInfo excep;
    std::uint32_t argError = 0;
    EXPECT_EQ(dispatch_->Invoke(peltavox::dispidFirstFrameTime, DISPATCH_PROPERTYGET, {}, &value, &excep, &argError),
              S_OK);
    EXPECT_EQ(value.type, VarType::Bstr);
    return value.text;
}

HRESULT FirstFrameFixture::putFirstFrameText(const std::string& text)
{
    ExcepInfo excep;
    std::uint32_t argError = 0;
    const HRESULT hr = dispatch_->Invoke(peltavox::dispidFirstFrameTime, DISPATCH_PROPERTYPUT,
                                         DispParams{{Variant::bstr(text)}}, nullptr, &excep, &argError);
    // A raised exception comes back as one general code; the control's own reason is in scode.
    return hr == DISP_E_EXCEPTION ? excep.scode : hr;
}

std::string FirstFrameFixture::path(const std::string& name) const
{
    return dir_.filePath(QString::fromStdString(name)).toStdString();
}

void FirstFrameFixture::processEvents(int forMs)
{
    testsupport::runFor(forMs);
}

LogAudio readLog(const std::string& path)
{
    LogAudio audio;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // With no handle, libsndfile reports why the last open failed.
    EXPECT_TRUE(file) << path << ": " << sf_strerror(nullptr);
    if (!file)
        return audio;
    audio.rate = info.samplerate;
    audio.channels = info.channels;
    // A frame holds one sample per channel, so 100 stereo frames need 200 places.
    audio.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    // Cuts the buffer to the frames really read, in case the file ends early.
    audio.samples.resize(static_cast<std::size_t>(sf_readf_short(file, audio.samples.data(), info.frames) *
                                                  info.channels));
    sf_close(file);
    return audio;
}
