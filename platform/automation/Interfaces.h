#pragma once
// The interfaces of the object model: reference-counted objects with interface
// query, class factories, dispatch by DISPID, and the few hosting interfaces a
// container uses to site, persist, draw and show the pages of a control.
//
// Rules every implementation keeps (callers rely on them):
//   - QueryInterface sets *out to null and returns E_NOINTERFACE for an interface
//     it does not have; a non-null result carries one reference for the caller.
//   - An object is deleted when its last reference is released.
//   - Objects are used only on the thread that created them.
//   - Interfaces are C++ classes: caller and object must come from builds of this
//     project (one compiler, one standard library).

#include "platform/automation/Types.h"
#include "platform/automation/Variant.h"

#include <cstdint>
#include <string>
#include <vector>

class QPainter;
class QRect;
class QWidget;

namespace automation {

extern const IID IID_IUnknown;
extern const IID IID_IClassFactory;
extern const IID IID_IDispatch;
extern const IID IID_IOleObject;
extern const IID IID_IPersistStreamInit;
extern const IID IID_IViewObject;
extern const IID IID_ISpecifyPropertyPages;
extern const IID IID_IPropertyPage;
extern const IID IID_IProvideClassInfo;

struct IUnknown {
    virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
    // Aggregation is not supported: a non-null outer gives CLASS_E_NOAGGREGATION.
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) = 0;
    // A locked factory keeps its module from being unloaded.
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

// Invoke flags.
constexpr std::uint16_t DISPATCH_METHOD = 0x1;
constexpr std::uint16_t DISPATCH_PROPERTYGET = 0x2;
constexpr std::uint16_t DISPATCH_PROPERTYPUT = 0x4;
constexpr std::uint16_t DISPATCH_PROPERTYPUTREF = 0x8;

constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr DISPID DISPID_ABOUTBOX = -552;

// Arguments of one call, in call order (not reversed); a property put passes its
// one value as the only argument.
struct DispParams {
    std::vector<Variant> args;
};

// What a member raised: the control's code and description.
struct ExcepInfo {
    std::uint16_t code = 0;
    std::string source;
    std::string description;
    std::string helpFile;
    std::uint32_t helpContext = 0;
    HRESULT scode = S_OK;
};

struct TypeLibrary; // TypeLibrary.h

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;
    // The type library that describes this object, and the index of its interface.
    virtual HRESULT GetTypeLibrary(const TypeLibrary** library, std::uint32_t* interfaceIndex) = 0;
    // Names to DISPIDs, compared without regard to case. Unknown names give
    // DISP_E_UNKNOWNNAME and DISPID_UNKNOWN in their place.
    virtual HRESULT GetIDsOfNames(const std::vector<std::string>& names, std::vector<DISPID>& dispids) = 0;
    // An unknown DISPID gives DISP_E_MEMBERNOTFOUND; a value the automation layer
    // cannot convert gives DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW with *argError
    // set to its index; a member that raised gives DISP_E_EXCEPTION and fills
    // *excep (when given).
    virtual HRESULT Invoke(DISPID member, std::uint16_t flags, const DispParams& params, Variant* result,
                           ExcepInfo* excep, std::uint32_t* argError) = 0;

protected:
    ~IDispatch() = default;
};

// What the class registry says of a class, for a container that wants to know
// before it creates one; also given by IOleObject::GetMiscStatus.
constexpr std::uint32_t DVASPECT_CONTENT = 1;
constexpr std::uint32_t OLEMISC_RECOMPOSEONRESIZE = 0x1;
constexpr std::uint32_t OLEMISC_CANTLINKINSIDE = 0x10;
constexpr std::uint32_t OLEMISC_INSIDEOUT = 0x80;
constexpr std::uint32_t OLEMISC_ACTIVATEWHENVISIBLE = 0x100;
constexpr std::uint32_t OLEMISC_INVISIBLEATRUNTIME = 0x400;
constexpr std::uint32_t OLEMISC_SETCLIENTSITEFIRST = 0x20000;

constexpr std::int32_t OLEIVERB_PROPERTIES = -7;

// The embedding side of a control.
struct IOleObject : IUnknown {
    // Sites the control in its container (null unsites it). The control makes its
    // hidden window here, on the calling thread, whose event loop must run for
    // the control's notifications to be handled.
    virtual HRESULT SetClientSite(IUnknown* site) = 0;
    virtual HRESULT GetUserType(std::string* name) = 0;
    virtual HRESULT GetMiscStatus(std::uint32_t aspect, std::uint32_t* status) = 0;
    // Extents in HIMETRIC (0.01 mm).
    virtual HRESULT SetExtent(std::uint32_t aspect, const Size& size) = 0;
    virtual HRESULT GetExtent(std::uint32_t aspect, Size* size) = 0;
    virtual HRESULT DoVerb(std::int32_t verb, QWidget* parent) = 0;

protected:
    ~IOleObject() = default;
};

// A control's state as the byte stream that its container keeps.
struct IPersistStreamInit : IUnknown {
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
    // S_OK when the state changed since it was last saved or loaded, else S_FALSE.
    virtual HRESULT IsDirty() = 0;
    // A stream that is truncated or malformed gives STG_E_READFAULT and leaves the
    // control with its defaults.
    virtual HRESULT Load(const std::vector<std::uint8_t>& stream) = 0;
    virtual HRESULT Save(std::vector<std::uint8_t>* stream, bool clearDirty) = 0;
    virtual HRESULT InitNew() = 0;

protected:
    ~IPersistStreamInit() = default;
};

struct IViewObject : IUnknown {
    // Draws the control's picture over `bounds`.
    virtual HRESULT Draw(std::uint32_t aspect, QPainter* painter, const QRect& bounds) = 0;

protected:
    ~IViewObject() = default;
};

struct ISpecifyPropertyPages : IUnknown {
    virtual HRESULT GetPages(std::vector<CLSID>* pages) = 0;

protected:
    ~ISpecifyPropertyPages() = default;
};

struct IPropertyPage : IUnknown {
    // Size in dialog units, and title.
    virtual HRESULT GetPageInfo(std::string* title, Size* sizeInDialogUnits) = 0;
    virtual HRESULT SetObjects(const std::vector<IUnknown*>& objects) = 0;
    // Creates the page's widget as a child of `parent`; the parent owns it.
    virtual HRESULT Activate(QWidget* parent, QWidget** page) = 0;
    virtual HRESULT Apply() = 0;

protected:
    ~IPropertyPage() = default;
};

struct IProvideClassInfo : IUnknown {
    // The type library and the index of the class's entry in it.
    virtual HRESULT GetClassInfo(const TypeLibrary** library, std::uint32_t* classIndex) = 0;

protected:
    ~IProvideClassInfo() = default;
};

// The site a container gives a control that needs nothing from it but to know
// that it is sited. It lives as long as its container; references do not own it.
class StaticSite : public IUnknown {
public:
    HRESULT QueryInterface(const IID& iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = iid == IID_IUnknown ? static_cast<IUnknown*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }
};

// A reference holder: releases on destruction.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr& o) : p_(o.p_) { if (p_) p_->AddRef(); }
    ComPtr(ComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ComPtr& operator=(ComPtr o) noexcept { std::swap(p_, o.p_); return *this; }

    // Takes over a reference the caller already holds.
    static ComPtr attach(T* p) { ComPtr c; c.p_ = p; return c; }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() { if (p_) { T* p = p_; p_ = nullptr; p->Release(); } }
    // For out-parameters: releases what is held and returns the slot.
    void** put() { reset(); return reinterpret_cast<void**>(&p_); }

    template <class U>
    ComPtr<U> query(const IID& iid) const
    {
        ComPtr<U> out;
        if (p_) p_->QueryInterface(iid, out.put());
        return out;
    }

private:
    T* p_ = nullptr;
};

} // namespace automation
