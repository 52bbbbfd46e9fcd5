// A minimal in-process server: one class whose objects count themselves, and a
// class factory that counts its references, so tests can see that creation
// releases what it takes and that the module unloads only when nothing is alive.
// It registers its class with the path it was loaded from, as a real server does.

#include "platform/automation/tests/TestModule.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/VersionBlock.h"

#include <dlfcn.h>

#include <string>

using namespace automation;

// The entries mix both kinds of line ending and include a line without an equals sign and a key
// without a value, so a reader of this block meets those forms too.
VERSION_BLOCK("FILEVERSION=2,3,4,5\n"
              "PRODUCTVERSION=2,3,0,0\n"
              "StringFileInfo\\040904B0\\FileDescription=Automation test module\r\n"
              "StringFileInfo\\040904B0\\FileVersion=2.3.004\n"
              "a line without an equals sign\n"
              "Empty=\n");

namespace {

// These three counts decide whether the module may be unloaded. They are plain variables without a
// lock, so they are exact only while one thread at a time uses the module.
long liveObjects = 0;
long factoryReferences = 0;
long serverLocks = 0;

class TestObject final : public testmodule::ITestObject {
public:
    TestObject() { ++liveObjects; }
    ~TestObject() { --liveObjects; }

    HRESULT QueryInterface(const IID& iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == testmodule::IID_ITestObject) {
            *out = static_cast<ITestObject*>(this);
            // The pointer handed out is a reference of its own, which the caller has to release.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++references_; }
    std::uint32_t Release() override
    {
        // Kept in a local because the member no longer exists once the object has deleted itself.
        const std::uint32_t left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    int answer() override { return 42; }

private:
    // Starts at 1, the reference held by whoever created the object.
    std::uint32_t references_ = 1;
};

class Factory final : public IClassFactory {
public:
    HRESULT QueryInterface(const IID& iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is a static object, so its count only records use: reaching 0 deletes nothing,
    // and the next request can raise it again.
    std::uint32_t AddRef() override { return static_cast<std::uint32_t>(++factoryReferences); }
    std::uint32_t Release() override { return static_cast<std::uint32_t>(--factoryReferences); }

    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* object = new TestObject;
        const HRESULT result = object->QueryInterface(iid, out);
        // Gives up the creator's reference. After a successful query the count goes from 2 to 1
        // and the caller owns the object; after a refused one it goes from 1 to 0 and the object
        // is deleted.
        object->Release();
        return result;
    }
    HRESULT LockServer(bool lock) override
    {
        serverLocks += lock ? 1 : -1;
        return S_OK;
    }
};

Factory factory;

} // namespace

#define TEST_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

TEST_MODULE_EXPORT HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!clsid || !iid)
        return E_INVALIDARG;
    if (*clsid != testmodule::CLSID_TestObject)
        return CLASS_E_CLASSNOTAVAILABLE;
    // A successful query counts a factory reference for the caller, so the module stays in use
    // until that is released.
    return factory.QueryInterface(*iid, out);
}

TEST_MODULE_EXPORT HRESULT DllCanUnloadNow()
{
    // A lock alone is enough to keep the module loaded, even with no object alive and no factory
    // held.
    return liveObjects == 0 && factoryReferences == 0 && serverLocks == 0 ? S_OK : S_FALSE;
}

TEST_MODULE_EXPORT long TestModuleLiveObjects()
{
    return liveObjects;
}

TEST_MODULE_EXPORT long TestModuleFactoryReferences()
{
    return factoryReferences;
}

TEST_MODULE_EXPORT HRESULT DllRegisterServer()
{
    Dl_info info{};
    // Looks up which loaded file contains this function's own address, so the module needs no
    // built-in path. Without a file name there is nothing to register, and the call fails before
    // touching the registry.
    if (!dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) || !info.dli_fname)
        return SELFREG_E_CLASS;
    const std::string path = info.dli_fname;
    const bool written = ClassRegistry().edit([&](RegistryTree& tree) {
        tree.setValue("CLSID\\" + formatGuid(testmodule::CLSID_TestObject) + "\\InprocServer32", "", path);
    });
    return written ? S_OK : SELFREG_E_CLASS;
}
