// The library's module: its class factories, its four exports, its registration
// and its version block.

#include "capture/PeltavoxCtrl.h"
#include "capture/PeltavoxIds.h"
#include "capture/Resources.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Creation.h"
#include "platform/automation/VersionBlock.h"
#include "platform/control/ControlWindows.h"

#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

using namespace automation;

// Lets a container find, create and unload the capture control and its property page. A request
// enters at DllGetClassObject, which picks one of two static factories by class identifier; the
// factory's CreateInstance then runs its stored creator and asks the new object for the wanted
// interface. The counts of live objects and of factory locks are shared along this path, and
// DllCanUnloadNow reads both. Registration stands apart: it writes the library's absolute path and
// the class keys to the registry, type library first, and unregistration removes them.
VERSION_BLOCK("FILEVERSION=1,0,0,1\n"
              "PRODUCTVERSION=1,0,0,1\n"
              "FILETYPE=shared library\n"
              "FILEOS=Linux\n"
              "StringFileInfo\\040904B0\\CompanyName=\n"
              "StringFileInfo\\040904B0\\FileDescription=PELTAVOX OLE Control DLL\n"
              "StringFileInfo\\040904B0\\FileVersion=1.0.001\n"
              "StringFileInfo\\040904B0\\InternalName=PELTAVOX\n"
              "StringFileInfo\\040904B0\\LegalCopyright=Copyright \xC2\xA9 1996 Tolvenco. All rights reserved.\n"
              "StringFileInfo\\040904B0\\LegalTrademarks=\n"
              "StringFileInfo\\040904B0\\OriginalFilename=PELTAVOX.DLL\n"
              "StringFileInfo\\040904B0\\ProductName=PELTAVOX\n"
              "StringFileInfo\\040904B0\\ProductVersion=1.0.001\n"
              "StringFileInfo\\040904B0\\OLESelfRegister=\n"
              "VarFileInfo\\Translation=0x0409,0x04B0\n");

namespace {

// Live objects and factory locks: the library may be unloaded when both are 0.
std::atomic<long> liveObjects{0};
std::atomic<long> serverLocks{0};

// One class serves both factories: they differ only in the class identifier and the creator passed
// in.
class ClassFactory : public IClassFactory {
public:
    // Makes one object, holding one reference, or says why not.
    using Create = std::function<HRESULT(IUnknown** object)>;
    ClassFactory(const CLSID& clsid, Create create) : clsid_(clsid), create_(std::move(create)) {}

    const CLSID& clsid() const { return clsid_; }

    HRESULT QueryInterface(const IID& iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The factories live as long as the library; references do not own them.
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }

    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        IUnknown* object = nullptr;
        // A creator that reports success but leaves the object null counts as out of memory, so
        // the query below never runs on a null pointer.
        if (const HRESULT made = create_(&object); failed(made) || !object)
            return failed(made) ? made : E_OUTOFMEMORY;
        const HRESULT result = object->QueryInterface(iid, out);
        // The creator's reference is dropped whatever the query gave. After a success the caller's
        // own reference keeps the object; after a failure this was the last one and the object
        // goes away.
        object->Release();
        return result;
    }

    HRESULT LockServer(bool lock) override
    {
        if (lock) {
            ++serverLocks;
            return S_OK;
        }
        // An unlock without its lock is ignored: a count below zero would keep
        // the library loaded for good.
        long locks = serverLocks.load();
        // A failed exchange reloads the count into locks, so zero is tested on a fresh value each
        // round. With a count of 1 and two unlocks at once, one stores 0 and the other then reads
        // 0 and stops.
        while (locks > 0 && !serverLocks.compare_exchange_weak(locks, locks - 1)) {
        }
        return S_OK;
    }

private:
    CLSID clsid_;
    Create create_;
};

ClassFactory& controlFactory()
{
    static ClassFactory factory(peltavox::CLSID_Peltavox, [](IUnknown** control) {
        *control = static_cast<IDispatch*>(new CPeltavoxCtrl(liveObjects));
        return S_OK;
    });
    return factory;
}

// The page is a window: it comes from the windows module, counted here.
ClassFactory& pageFactory()
{
    static ClassFactory factory(peltavox::CLSID_PeltavoxPropPage, [](IUnknown** page) {
        // An unknown folder and a windows module that cannot be had both end in E_FAIL. Only the
        // page depends on that module here; the control's factory does not.
        const std::string windowsPath = peltavox::windowsModulePath();
        control::ControlWindows* windows = windowsPath.empty() ? nullptr : control::controlWindows(windowsPath);
        return windows ? windows->createObject(peltavox::CLSID_PeltavoxPropPage, liveObjects, page) : E_FAIL;
    });
    return factory;
}

// The library's file as the loader found it. A library loaded through a
// relative path is named by its absolute path, which the registry must hold so
// that creation works from any folder.
std::string modulePath()
{
    // Looking up the address of a function in this library names the library's file, not the host
    // program's.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&modulePath), &info) || !info.dli_fname || !*info.dli_fname)
        return {};
    const std::filesystem::path loaded(info.dli_fname);
    if (loaded.is_absolute())
        return loaded.string();
    std::error_code error;
    // The overload with an error code turns a failure into an empty path instead of an exception,
    // and DllRegisterServer refuses an empty path.
    const std::filesystem::path resolved = std::filesystem::canonical(loaded, error);
    return error ? std::string() : resolved.string();
}

// Registration and removal both build the key here, so they cannot name different ones.
std::string clsidKey(const CLSID& clsid)
{
    return "CLSID\\" + formatGuid(clsid);
}

bool registerControlClass(const std::string& path)
{
    const std::string key = clsidKey(peltavox::CLSID_Peltavox);
    const std::string progId = peltavox::kControlProgId;
    const std::string userType = resources::string(resources::IDS_PELTAVOX);
    return ClassRegistry().edit([&](RegistryTree& tree) {
        tree.setValue(key, "", userType);
        tree.setValue(key + "\\ProgID", "", progId);
        tree.setValue(key + "\\InprocServer32", "", path);
        tree.setValue(key + "\\InprocServer32", "ThreadingModel", "Apartment");
        tree.createKey(key + "\\Control");
        tree.setValue(key + "\\ToolboxBitmap32", "", path + ", " + std::to_string(resources::IDB_PELTAVOX));
        tree.setValue(key + "\\MiscStatus", "", "0");
        // The flags are stored as decimal text under the content aspect, 0x20591 as 132497; the 0
        // above is the default for other aspects.
        tree.setValue(key + "\\MiscStatus\\" + std::to_string(DVASPECT_CONTENT), "",
                      std::to_string(peltavox::kMiscStatus));
        tree.setValue(key + "\\TypeLib", "", formatGuid(peltavox::LIBID_PeltavoxLib));
        tree.setValue(key + "\\Version", "", peltavox::typeLibrary().versionText());
        tree.setValue(progId, "", userType);
        // The way back from the name to the class, which creation by ProgID follows.
        tree.setValue(progId + "\\CLSID", "", formatGuid(peltavox::CLSID_Peltavox));
    });
}

bool registerPageClass(const std::string& path)
{
    const std::string key = clsidKey(peltavox::CLSID_PeltavoxPropPage);
    return ClassRegistry().edit([&](RegistryTree& tree) {
        tree.setValue(key, "", resources::string(resources::IDS_PELTAVOX_PPG));
        tree.setValue(key + "\\InprocServer32", "", path);
        tree.setValue(key + "\\InprocServer32", "ThreadingModel", "Apartment");
    });
}

bool unregisterControlClass()
{
    // The ProgID key lies outside the class's tree, so it needs a deletion of its own or it would
    // go on naming a class that is gone.
    return ClassRegistry().edit([](RegistryTree& tree) {
        tree.deleteTree(clsidKey(peltavox::CLSID_Peltavox));
        tree.deleteTree(peltavox::kControlProgId);
    });
}

bool unregisterPageClass()
{
    return ClassRegistry().edit([](RegistryTree& tree) { tree.deleteTree(clsidKey(peltavox::CLSID_PeltavoxPropPage)); });
}

} // namespace

std::string peltavox::windowsModulePath()
{
    return control::besideLibraryOf(reinterpret_cast<const void*>(&modulePath), "libpeltavox_windows.so");
}

// C linkage keeps the names unmangled, since hosts look the exports up by name with dlsym.
#define PELTAVOX_EXPORT extern "C" __attribute__((visibility("default")))

PELTAVOX_EXPORT HRESULT DllCanUnloadNow()
{
    return liveObjects == 0 && serverLocks == 0 ? S_OK : S_FALSE;
}

PELTAVOX_EXPORT HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!clsid || !iid)
        return E_INVALIDARG;
    // Both factories are built here whichever class is asked for, but the windows module is not
    // touched until a page is created.
    for (ClassFactory* factory : {&controlFactory(), &pageFactory()})
        if (*clsid == factory->clsid())
            return factory->QueryInterface(*iid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

PELTAVOX_EXPORT HRESULT DllRegisterServer()
{
    const std::string path = modulePath();
    // The first failure stops the rest: SELFREG_E_TYPELIB means no class key was written yet,
    // SELFREG_E_CLASS that the type library is already in.
    if (path.empty() || !registerTypeLibrary(peltavox::typeLibrary(), path))
        return SELFREG_E_TYPELIB;
    if (!registerControlClass(path) || !registerPageClass(path))
        return SELFREG_E_CLASS;
    return S_OK;
}

PELTAVOX_EXPORT HRESULT DllUnregisterServer()
{
    // A failure here leaves the class keys in place.
    if (!unregisterTypeLibrary(peltavox::typeLibrary()))
        return SELFREG_E_TYPELIB;
    if (!unregisterControlClass() || !unregisterPageClass())
        return SELFREG_E_CLASS;
    return S_OK;
}
