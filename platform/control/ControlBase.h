#pragma once
// The control base class: what every in-process control of this object model
// shares, so that a control class holds only its own properties and behaviour.
//
// It gives a control reference counting (counted in its module's object count,
// so DllCanUnloadNow can answer), interface query, dispatch through its type
// library and the automation layer, error raising, the modified flag, state
// persistence through one DoPropExchange, its extent, drawing, its hidden window
// (made when the container sites it) and the properties verb. What it shows
// comes from the control's windows module (ControlWindows.h), loaded only when
// something is to be shown.
//
// @note A control is used on one thread: the thread that sited it.

#include "platform/automation/Dispatch.h"
#include "platform/automation/Interfaces.h"
#include "platform/automation/TypeLibrary.h"
#include "platform/control/ControlWindows.h"
#include "platform/control/MessageWindow.h"
#include "platform/control/PropExchange.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace control {

struct ControlClassInfo {
    automation::CLSID clsid;
    std::string progId;
    std::string userTypeName;
    const automation::TypeLibrary* typeLibrary = nullptr;
    std::uint32_t interfaceIndex = 0; // the dispatch interface in the type library
    std::uint32_t classIndex = 0;     // the class in the type library
    std::uint32_t miscStatus = 0;
    std::vector<automation::CLSID> propertyPages;
    automation::Size initialExtent; // HIMETRIC
    std::string windowsModule;      // the windows module's path
};

class ControlBase : public automation::IDispatch,
                    public automation::IOleObject,
                    public automation::IPersistStreamInit,
                    public automation::IViewObject,
                    public automation::ISpecifyPropertyPages,
                    public automation::IProvideClassInfo {
public:
    // `liveObjects` is the module's count of live objects.
    ControlBase(ControlClassInfo info, std::atomic<long>& liveObjects);

    // IUnknown
    automation::HRESULT QueryInterface(const automation::IID& iid, void** out) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    // IDispatch
    automation::HRESULT GetTypeInfoCount(std::uint32_t* count) override;
    automation::HRESULT GetTypeLibrary(const automation::TypeLibrary** library, std::uint32_t* index) override;
    automation::HRESULT GetIDsOfNames(const std::vector<std::string>& names,
                                      std::vector<automation::DISPID>& dispids) override;
    automation::HRESULT Invoke(automation::DISPID member, std::uint16_t flags, const automation::DispParams& params,
                               automation::Variant* result, automation::ExcepInfo* excep,
                               std::uint32_t* argError) override;

    // IOleObject
    automation::HRESULT SetClientSite(automation::IUnknown* site) override;
    automation::HRESULT GetUserType(std::string* name) override;
    automation::HRESULT GetMiscStatus(std::uint32_t aspect, std::uint32_t* status) override;
    automation::HRESULT SetExtent(std::uint32_t aspect, const automation::Size& size) override;
    automation::HRESULT GetExtent(std::uint32_t aspect, automation::Size* size) override;
    automation::HRESULT DoVerb(std::int32_t verb, QWidget* parent) override;

    // IPersistStreamInit
    automation::HRESULT GetClassID(automation::CLSID* clsid) override;
    automation::HRESULT IsDirty() override;
    automation::HRESULT Load(const std::vector<std::uint8_t>& stream) override;
    automation::HRESULT Save(std::vector<std::uint8_t>* stream, bool clearDirty) override;
    automation::HRESULT InitNew() override;

    // IViewObject
    automation::HRESULT Draw(std::uint32_t aspect, QPainter* painter, const QRect& bounds) override;

    // ISpecifyPropertyPages
    automation::HRESULT GetPages(std::vector<automation::CLSID>* pages) override;

    // IProvideClassInfo
    automation::HRESULT GetClassInfo(const automation::TypeLibrary** library, std::uint32_t* index) override;

protected:
    virtual ~ControlBase();

    // Members of the dispatch interface. Values passed to putProperty are already
    // of the property's declared type.
    virtual automation::Variant getProperty(const automation::MemberDesc& member) = 0;
    virtual void putProperty(const automation::MemberDesc& member, const automation::Variant& value) = 0;
    virtual automation::Variant callMethod(const automation::MemberDesc& member) = 0;

    // Saves, loads or resets the persistent state. Controls call the base first
    // (after their version), which exchanges the extent and the stock-property mask.
    virtual void DoPropExchange(PropExchange& px);
    // Sets every property to its default; the base runs DoPropExchange in reset mode.
    virtual void OnResetState();
    virtual void OnDraw(QPainter& painter, const QRect& bounds);
    // Called when the container has set the site; the base makes the window.
    virtual void OnSetClientSite();
    // False refuses the new extent.
    virtual bool OnSetExtent(const automation::Size& size);
    // The window's message handler (runs inside the error guard).
    virtual std::intptr_t WindowProc(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam);

    // Raises an automation error to the caller of the current member.
    [[noreturn]] void ThrowError(automation::HRESULT scode, const std::string& description);
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }
    // Makes the hidden window on the calling thread, if there is none yet.
    void RecreateControlWindow();
    MessageWindow* window() const { return window_.get(); }
    // The control's windows module, loaded now if it is not yet; null (after
    // its debug line) when it cannot be.
    ControlWindows* windows() const;
    const ControlClassInfo& classInfo() const { return info_; }

private:
    ControlClassInfo info_;
    std::atomic<long>& liveObjects_;
    std::atomic<std::uint32_t> refs_{1};
    bool modified_ = false;
    automation::Size extent_;
    std::uint32_t stockMask_ = 0;
    automation::ComPtr<automation::IUnknown> site_;
    std::unique_ptr<MessageWindow> window_;
};

} // namespace control
