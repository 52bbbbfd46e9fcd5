/*
 * Registers the control library, creates the control by its class identifier and turns each get,
 * put or call by name into a lookup followed by an Invoke on its dispatch interface. Registration
 * has to come before creation, which depends on it to find the class. The results, including
 * raised exceptions, are returned to the test rather than checked here. Events run only when a
 * test asks for them, which lets it choose when notifications are handled.
 */
#include "capture/tests/ControlFixture.h"

#include "capture/contract/PeltavoxContract.h"
#include "platform/automation/Creation.h"
#include "platform/window/qt/QtMessageLoop.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ServerRegistration.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <cstdlib>
#include <fstream>

using namespace automation;

namespace {

// Static, so that it outlives every control that is given a pointer to it.
StaticSite testSite;

} // namespace

void inspectNextModal(std::function<void(QWidget*)> inspect)
{
    // Has no parent and keeps running until a modal widget appears, so it can be set up before the
    // blocking call that opens the dialog.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, inspect] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // Stopped before `inspect` runs, since that may process events and would otherwise be
        // entered again. The timer is inside its own signal here, so it is deleted later.
        poll->stop();
        poll->deleteLater();
        inspect(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
    poll->start(10);
}

std::string controlLibraryPath()
{
    return PELTAVOX_LIBRARY;
}

void ControlFixture::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    ASSERT_EQ(testsupport::registerServer(controlLibraryPath(), tempPath("data")), "");
    control_ = createControl();
    ASSERT_TRUE(control_);
}

void ControlFixture::TearDown()
{
    control_.reset();
    // Handles what the control left in the event queue while the fixture's folder still exists.
    processEvents();
}

void ControlFixture::putRecording(const std::string& file, int rate, int bits, int channels, int bufferBytes)
{
    put("FileName", Variant::bstr(file));
    put("SamplesPerSec", Variant::i4(rate));
    put("BitsPerSample", Variant::i4(bits));
    put("Channels", Variant::i4(channels));
    put("BufferSize", Variant::i4(bufferBytes));
}

ComPtr<IDispatch> ControlFixture::createControl()
{
    // The tests run Qt's loop, as the program does.
    window::setMessageLoop(&window::qtMessageLoop());
    ComPtr<IDispatch> control;
    std::string why;
    EXPECT_EQ(createInstance(peltavox::CLSID_Peltavox, IID_IDispatch, control.put(), &why), S_OK) << why;
    if (!control)
        return control;
    if (auto object = control.query<IOleObject>(IID_IOleObject))
        object->SetClientSite(&testSite);
    if (auto persist = control.query<IPersistStreamInit>(IID_IPersistStreamInit))
        persist->InitNew();
    return control;
}

DISPID ControlFixture::dispid(const std::string& name)
{
    std::vector<DISPID> ids;
    EXPECT_EQ(control_->GetIDsOfNames({name}, ids), S_OK) << name;
    // An unknown name fails the test but still yields an identifier, so the Invoke that follows
    // reports an error instead of reading an empty list.
    return ids.empty() ? DISPID_UNKNOWN : ids[0];
}

CallResult ControlFixture::get(const std::string& name)
{
    CallResult r;
    std::uint32_t argError = 0;
    r.hr = control_->Invoke(dispid(name), DISPATCH_PROPERTYGET, {}, &r.value, &r.excep, &argError);
    return r;
}

CallResult ControlFixture::put(const std::string& name, const Variant& value)
{
    CallResult r;
    std::uint32_t argError = 0;
    r.hr = control_->Invoke(dispid(name), DISPATCH_PROPERTYPUT, DispParams{{value}}, nullptr, &r.excep, &argError);
    return r;
}

CallResult ControlFixture::call(const std::string& name)
{
    CallResult r;
    std::uint32_t argError = 0;
    r.hr = control_->Invoke(dispid(name), DISPATCH_METHOD, {}, &r.value, &r.excep, &argError);
    return r;
}

void ControlFixture::processEvents(int forMs)
{
    testsupport::runFor(forMs);
}

void ControlFixture::useAlsaDefault(const std::string& pcm) const
{
    const std::string config = tempPath("asound.conf");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // variable points to it.
    std::ofstream(config) << "pcm.!default " << pcm << "\nctl.!default { type pulse }\n";
    ::setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
}

std::string ControlFixture::tempPath(const std::string& name) const
{
    return dir_.filePath(QString::fromStdString(name)).toStdString();
}
