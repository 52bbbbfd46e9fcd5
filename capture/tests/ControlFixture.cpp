#include "capture/tests/ControlFixture.h"

#include "capture/contract/PeltavoxContract.h"
#include "platform/automation/Creation.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QTimer>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdlib>
#include <dlfcn.h>

using namespace automation;

namespace {

StaticSite testSite;

} // namespace

void inspectNextModal(std::function<void(QWidget*)> inspect)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, inspect] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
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
    const std::string data = tempPath("data");
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    void* module = dlopen(controlLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto registerServer = reinterpret_cast<DllRegisterServerFn>(dlsym(module, "DllRegisterServer"));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), S_OK);
    dlclose(module);
    control_ = createControl();
    ASSERT_TRUE(control_);
}

void ControlFixture::TearDown()
{
    control_.reset();
    processEvents();
}

ComPtr<IDispatch> ControlFixture::createControl()
{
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

bool ControlFixture::runUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void ControlFixture::processEvents(int forMs)
{
    QElapsedTimer timer;
    timer.start();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    while (timer.elapsed() < forMs);
}

std::string ControlFixture::tempPath(const std::string& name) const
{
    return dir_.filePath(QString::fromStdString(name)).toStdString();
}
