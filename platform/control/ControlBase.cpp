/*
 * Implements what controls have in common: interface lookup, reference counting, dispatch,
 * persistence, size, site and property sheet. Most answers come from the ControlClassInfo given at
 * construction, while derived classes supply behaviour through hooks. Invoke matches a call
 * against the type library and comes back through getProperty, putProperty or callMethod. Load,
 * Save and reset all run DoPropExchange, and the kind of PropExchange decides the direction.
 * Setting a site creates the message window, which passes its messages to WindowProc.
 */
#include "platform/control/ControlBase.h"

#include "platform/debug/DebugOutput.h"

namespace control {

using namespace automation;

// The extent is read from info_, not from the moved-from parameter, so info_ must be declared
// before extent_ in the class. The counter is held by reference until the destructor lowers it and
// must outlive the control.
ControlBase::ControlBase(ControlClassInfo info, std::atomic<long>& liveObjects)
    : info_(std::move(info)), liveObjects_(liveObjects), extent_(info_.initialExtent)
{
    ++liveObjects_;
}

ControlBase::~ControlBase()
{
    --liveObjects_;
}

HRESULT ControlBase::QueryInterface(const IID& iid, void** out)
{
    if (!out)
        return E_POINTER;
    void* p = nullptr;
    // Each interface is a separate base with its own pointer, so the casts matter. IUnknown is
    // reached through IDispatch because a direct cast would be ambiguous, and because COM identity
    // requires the same IUnknown pointer on each query.
    if (iid == IID_IUnknown || iid == IID_IDispatch)
        p = static_cast<IDispatch*>(this);
    else if (iid == IID_IOleObject)
        p = static_cast<IOleObject*>(this);
    else if (iid == IID_IPersistStreamInit)
        p = static_cast<IPersistStreamInit*>(this);
    else if (iid == IID_IViewObject)
        p = static_cast<IViewObject*>(this);
    else if (iid == IID_ISpecifyPropertyPages)
        p = static_cast<ISpecifyPropertyPages*>(this);
    else if (iid == IID_IProvideClassInfo)
        p = static_cast<IProvideClassInfo*>(this);
    else if (info_.typeLibrary && info_.interfaceIndex < info_.typeLibrary->interfaces.size() &&
             iid == info_.typeLibrary->interfaces[info_.interfaceIndex].iid)
        p = static_cast<IDispatch*>(this); // the control's own dispatch interface
    *out = p;
    // The caller's pointer has already been set to null at this point, so a refused query does not
    // leave an old value in it.
    if (!p)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

std::uint32_t ControlBase::AddRef()
{
    return ++refs_;
}

std::uint32_t ControlBase::Release()
{
    // The count is kept in a local because refs_ no longer exists once the object has deleted
    // itself.
    const std::uint32_t left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT ControlBase::GetTypeInfoCount(std::uint32_t* count)
{
    if (!count)
        return E_POINTER;
    *count = info_.typeLibrary ? 1 : 0;
    return S_OK;
}

HRESULT ControlBase::GetTypeLibrary(const TypeLibrary** library, std::uint32_t* index)
{
    // Without a type library both outputs are still written, the library as null, and the result
    // is E_NOTIMPL.
    if (!library || !index)
        return E_POINTER;
    *library = info_.typeLibrary;
    *index = info_.interfaceIndex;
    return info_.typeLibrary ? S_OK : E_NOTIMPL;
}

HRESULT ControlBase::GetIDsOfNames(const std::vector<std::string>& names, std::vector<DISPID>& dispids)
{
    if (!info_.typeLibrary)
        return E_NOTIMPL;
    return idsOfNames(info_.typeLibrary->interfaces[info_.interfaceIndex], names, dispids);
}

HRESULT ControlBase::Invoke(DISPID member, std::uint16_t flags, const DispParams& params, Variant* result,
                            ExcepInfo* excep, std::uint32_t* argError)
{
    if (!info_.typeLibrary)
        return E_NOTIMPL;
    MemberCallbacks callbacks;
    callbacks.get = [this](const MemberDesc& m) { return getProperty(m); };
    callbacks.put = [this](const MemberDesc& m, const Variant& v) { putProperty(m, v); };
    callbacks.call = [this](const MemberDesc& m) { return callMethod(m); };
    // The control must survive a member that releases the last outside reference.
    ComPtr<IDispatch> keepAlive = ComPtr<IDispatch>::attach((AddRef(), static_cast<IDispatch*>(this)));
    // The result is computed before keepAlive lets go. That may be the last reference, so no
    // member may be touched after this call.
    return invokeMember(info_.typeLibrary->interfaces[info_.interfaceIndex], info_.progId, member, flags, params,
                        result, excep, argError, callbacks);
}

HRESULT ControlBase::SetClientSite(IUnknown* site)
{
    // The new reference is taken before the old site is replaced, so setting the same site twice
    // cannot drop its last reference in between.
    if (site)
        site->AddRef();
    site_ = ComPtr<IUnknown>::attach(site);
    // The hook runs once site_ is in place, so it can use the site. A null site only clears the
    // old one.
    if (site)
        OnSetClientSite();
    return S_OK;
}

HRESULT ControlBase::GetUserType(std::string* name)
{
    if (!name)
        return E_POINTER;
    *name = info_.userTypeName;
    return S_OK;
}

HRESULT ControlBase::GetMiscStatus(std::uint32_t, std::uint32_t* status)
{
    if (!status)
        return E_POINTER;
    *status = info_.miscStatus;
    return S_OK;
}

HRESULT ControlBase::SetExtent(std::uint32_t, const Size& size)
{
    // A derived class can refuse the size; the old extent then stays and the control is not marked
    // as modified.
    if (!OnSetExtent(size))
        return E_FAIL;
    extent_ = size;
    SetModifiedFlag();
    return S_OK;
}

HRESULT ControlBase::GetExtent(std::uint32_t, Size* size)
{
    if (!size)
        return E_POINTER;
    *size = extent_;
    return S_OK;
}

HRESULT ControlBase::DoVerb(std::int32_t verb, QWidget* parent)
{
    // Any other verb is accepted and does nothing, so S_OK does not mean that something was shown.
    if (verb != OLEIVERB_PROPERTIES)
        return S_OK;
    ControlWindows* const shown = windows();
    if (!shown)
        return E_FAIL;
    shown->showPropertySheet(static_cast<IDispatch*>(this), info_.userTypeName + " Properties", info_.propertyPages,
                             parent);
    return S_OK;
}

HRESULT ControlBase::GetClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = info_.clsid;
    return S_OK;
}

HRESULT ControlBase::IsDirty()
{
    // S_FALSE is also a success code, so callers must compare with S_OK rather than test for
    // failure.
    return modified_ ? S_OK : S_FALSE;
}

HRESULT ControlBase::Load(const std::vector<std::uint8_t>& stream)
{
    PropExchange px = PropExchange::loader(stream);
    DoPropExchange(px);
    // A failed read may already have changed some properties. Resetting them all avoids a mix of
    // loaded and old values, and the control then counts as unmodified although the caller gets an
    // error.
    if (px.failed()) {
        OnResetState();
        SetModifiedFlag(false);
        return STG_E_READFAULT;
    }
    SetModifiedFlag(false);
    return S_OK;
}

HRESULT ControlBase::Save(std::vector<std::uint8_t>* stream, bool clearDirty)
{
    if (!stream)
        return E_POINTER;
    PropExchange px = PropExchange::saver();
    DoPropExchange(px);
    *stream = px.stream();
    // A caller that writes only a copy passes false, and the control still counts as having
    // unsaved changes.
    if (clearDirty)
        SetModifiedFlag(false);
    return S_OK;
}

HRESULT ControlBase::InitNew()
{
    OnResetState();
    SetModifiedFlag(false);
    return S_OK;
}

HRESULT ControlBase::Draw(std::uint32_t, QPainter* painter, const QRect& bounds)
{
    if (!painter)
        return E_POINTER;
    OnDraw(*painter, bounds);
    return S_OK;
}

HRESULT ControlBase::GetPages(std::vector<CLSID>* pages)
{
    if (!pages)
        return E_POINTER;
    *pages = info_.propertyPages;
    return S_OK;
}

HRESULT ControlBase::GetClassInfo(const TypeLibrary** library, std::uint32_t* index)
{
    if (!library || !index)
        return E_POINTER;
    *library = info_.typeLibrary;
    *index = info_.classIndex;
    return info_.typeLibrary ? S_OK : E_NOTIMPL;
}

void ControlBase::DoPropExchange(PropExchange& px)
{
    // Load, save and reset share this one sequence, so a loader meets the values in the order the
    // saver wrote them. Reordering or inserting a line changes the layout of saved streams. The
    // second argument is the default.
    px.exchangeLong(extent_.cx, info_.initialExtent.cx);
    px.exchangeLong(extent_.cy, info_.initialExtent.cy);
    px.exchangeULong(stockMask_, 0);
}

void ControlBase::OnResetState()
{
    // Running the exchange with a resetter gives each property the default named there, so
    // defaults need no second list.
    PropExchange px = PropExchange::resetter();
    DoPropExchange(px);
}

void ControlBase::OnDraw(QPainter&, const QRect&) {}

void ControlBase::OnSetClientSite()
{
    RecreateControlWindow();
}

bool ControlBase::OnSetExtent(const Size&)
{
    return true;
}

std::intptr_t ControlBase::WindowProc(std::uint32_t, std::uintptr_t, std::intptr_t)
{
    return 0;
}

void ControlBase::ThrowError(HRESULT scode, const std::string& description)
{
    // Leaves by exception, so nothing after a call to it runs in the member that reports the
    // error.
    throw DispatchError(scode, description, 0);
}

void ControlBase::RecreateControlWindow()
{
    // One window for the control's life: devices may hold it as their target, so
    // a later re-siting keeps it rather than leave a device posting to a dead one.
    if (window_)
        return;
    // Both handlers capture a bare this, which works because the control owns the window.
    window_ = std::make_unique<MessageWindow>(
        [this](std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
            return WindowProc(message, wparam, lparam);
        },
        [this](const std::string& description) {
            // The windows module is looked up for each error, and the text goes to the debug
            // output when there is none.
            if (ControlWindows* shown = windows())
                shown->showError(description);
            else
                debug::write(info_.userTypeName + ": " + description + "\n", debug::Priority::Warning);
        });
}

ControlWindows* ControlBase::windows() const
{
    // An empty module name means the control has no windows of its own, so callers must be ready
    // for null.
    return info_.windowsModule.empty() ? nullptr : controlWindows(info_.windowsModule);
}

} // namespace control
