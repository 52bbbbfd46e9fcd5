/*
 * Drives createInstance, getClassObject and freeUnusedLibraries against a class registry in a
 * private home: a test stores a server path, asks for an object, and checks the result code, the
 * out pointer and the reason text. Load state is read from outside the code under test, through
 * the dynamic linker and the module's counting exports. Loaded libraries belong to the whole
 * process, so a test must drop its references and locks before the fixture unloads what is unused.
 * The closing tests register and unregister type libraries in the same registry and read the tree
 * back.
 */
#include "platform/automation/Creation.h"
#include "platform/automation/TypeLibrary.h"

#include "platform/automation/tests/TestEnvironment.h"
#include "platform/automation/tests/TestModule.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

using namespace automation;
using testmodule::CLSID_TestObject;
using testmodule::IID_ITestObject;
using testmodule::ITestObject;

namespace {

const std::string kModule = AUTOMATION_TEST_MODULE;
const CLSID kUnknownClass = guidFromLiteral("{0BADC0DE-0000-4000-8000-000000000001}");

// Stores the path as the unnamed value of the class's InprocServer32 key. A second call for the
// same class replaces the path, which is how a test moves a class to another library.
bool registerServer(const CLSID& clsid, const std::string& path)
{
    return ClassRegistry().edit([&](RegistryTree& tree) {
        tree.setValue("CLSID\\" + formatGuid(clsid) + "\\InprocServer32", "", path);
    });
}

// Whether the test module is in the process, as the dynamic linker sees it.
bool moduleLoaded()
{
    // RTLD_NOLOAD yields a handle just for a library that is already resident, so asking does not
    // load it. A successful probe still adds a reference, and without the dlclose below the probe
    // itself would keep the module in the process.
    void* handle = ::dlopen(kModule.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

// One of the module's counting exports; -1 when the module is not loaded.
long moduleCount(const char* exportName)
{
    void* handle = ::dlopen(kModule.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return -1;
    auto count = reinterpret_cast<testmodule::CountFn>(::dlsym(handle, exportName));
    // A missing export gives -1 too. The tests expect 0 or 1, so neither failure can pass for a
    // real count.
    const long value = count ? count() : -1;
    ::dlclose(handle);
    return value;
}

class Creation : public testenv::PrivateHome {
protected:
    void TearDown() override
    {
        // Pointers local to the test body are already destroyed here, so what remains loaded is
        // held by a leak or a lock. Unloading also gives the next test a first load.
        freeUnusedLibraries();
        EXPECT_FALSE(moduleLoaded()) << "a test left an object or a lock in the test module";
    }
};

TEST_F(Creation, unregisteredClassIsClassNotRegisteredWithTheReason)
{
    // Starts non-null so that the nullptr check below proves the failing call cleared it. The
    // value is not dereferenced.
    void* out = reinterpret_cast<void*>(1);
    std::string why;
    EXPECT_EQ(createInstance(kUnknownClass, IID_IUnknown, &out, &why), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(why, "class {0BADC0DE-0000-4000-8000-000000000001} is not registered");

    // A class key without a server path is not registered either.
    ASSERT_TRUE(registerServer(kUnknownClass, ""));
    EXPECT_EQ(createInstance(kUnknownClass, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
}

TEST_F(Creation, registeredLibraryThatCannotBeLoadedIsDllNotFound)
{
    const std::string missing = home_ / "no-such-server.so";
    ASSERT_TRUE(registerServer(kUnknownClass, missing));
    void* out = nullptr;
    std::string why;
    EXPECT_EQ(createInstance(kUnknownClass, IID_IUnknown, &out, &why), CO_E_DLLNOTFOUND);
    EXPECT_EQ(out, nullptr);
    const std::string prefix = "library " + missing + " could not be loaded: ";
    // rfind with position 0 can match at the very start alone, so this is a starts-with test. The
    // rest is the dynamic linker's own text, which varies between systems and is checked just for
    // being there.
    EXPECT_EQ(why.rfind(prefix, 0), 0u) << why;
    EXPECT_GT(why.size(), prefix.size()) << "dlerror's own words are missing";

    // Here the file exists but is no ELF image; the result code is the same as for a missing file.
    const std::string notElf = home_ / "text.so";
    testenv::writeFile(notElf, "not a library\n");
    ASSERT_TRUE(registerServer(kUnknownClass, notElf));
    EXPECT_EQ(createInstance(kUnknownClass, IID_IUnknown, &out, &why), CO_E_DLLNOTFOUND);
}

TEST_F(Creation, libraryWithoutTheExportIsErrorInDll)
{
    // This library loads, so the failure is a different one: the entry point DllGetClassObject is
    // not found in it.
    ASSERT_TRUE(registerServer(kUnknownClass, AUTOMATION_NOT_A_SERVER));
    void* out = nullptr;
    std::string why;
    EXPECT_EQ(getClassObject(kUnknownClass, IID_IClassFactory, &out, &why), CO_E_ERRORINDLL);
    EXPECT_NE(why.find("DllGetClassObject"), std::string::npos) << why;
    EXPECT_EQ(out, nullptr);
}

TEST_F(Creation, damagedRegistryIsClassNotRegisteredAndSaysSo)
{
    // Nothing has been registered yet in this home, so the registry's folder has to be made by
    // hand before the damaged file can be written.
    std::filesystem::create_directories(std::filesystem::path(registryPath()).parent_path());
    testenv::writeFile(registryPath(), "garbage\n");
    void* out = nullptr;
    std::string why;
    // The code equals that of a class that is simply absent; the reason text is what tells the two
    // apart.
    EXPECT_EQ(createInstance(CLSID_TestObject, IID_IUnknown, &out, &why), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(why, "the class registry " + registryPath() + " cannot be read as a registry (line 1: neither a key "
                   "line nor a NAME=VALUE line)");
}

TEST_F(Creation, createsTheObjectOfARegisteredServerAndReleasesTheFactory)
{
    ASSERT_TRUE(registerServer(CLSID_TestObject, kModule));
    ComPtr<ITestObject> object;
    std::string why;
    ASSERT_EQ(createInstance(CLSID_TestObject, IID_ITestObject, object.put(), &why), S_OK) << why;
    ASSERT_TRUE(object);
    EXPECT_EQ(object->answer(), 42);
    EXPECT_EQ(moduleCount(testmodule::kLiveObjectsExport), 1);
    // Zero shows that createInstance let go of the class factory it used, leaving the object as
    // the sole thing that holds the library.
    EXPECT_EQ(moduleCount(testmodule::kFactoryReferencesExport), 0);
    // The caller holds the only reference.
    EXPECT_EQ(object->AddRef(), 2u);
    // AddRef and Release return the count after the call, so 2 and then 1 mean that one reference
    // existed before.
    EXPECT_EQ(object->Release(), 1u);

    // While the object lives the library stays.
    EXPECT_EQ(freeUnusedLibraries(), 0);
    EXPECT_TRUE(moduleLoaded());
    object.reset();
    // Has to be asked before the unload: afterwards moduleCount finds no module and returns -1.
    EXPECT_EQ(moduleCount(testmodule::kLiveObjectsExport), 0);
    // The result is the number of libraries unloaded: 0 while the object lived, 1 now.
    EXPECT_EQ(freeUnusedLibraries(), 1);
    EXPECT_FALSE(moduleLoaded());

    // Unloaded is not forgotten: the next creation loads it again.
    ASSERT_EQ(createInstance(CLSID_TestObject, IID_ITestObject, object.put()), S_OK);
    EXPECT_EQ(object->answer(), 42);
}

TEST_F(Creation, eachLibraryIsLoadedOnceWhateverThePathSpelling)
{
    const std::filesystem::path module(kModule);
    // Names the same file by another string: /a/b/m.so becomes /a/b/../b/m.so.
    const std::string otherSpelling =
        (module.parent_path() / ".." / module.parent_path().filename() / module.filename()).string();
    ASSERT_TRUE(registerServer(CLSID_TestObject, kModule));
    // The object dies at the end of each round, but the library stays resident because nothing
    // frees unused libraries in between.
    for (int i = 0; i < 3; ++i) {
        ComPtr<ITestObject> object;
        ASSERT_EQ(createInstance(CLSID_TestObject, IID_ITestObject, object.put()), S_OK);
    }
    // From here the class leads to the second spelling. Were the two strings kept as separate
    // libraries, the unload below would report 2.
    ASSERT_TRUE(registerServer(CLSID_TestObject, otherSpelling));
    ComPtr<ITestObject> object;
    ASSERT_EQ(createInstance(CLSID_TestObject, IID_ITestObject, object.put()), S_OK);
    object.reset();
    // One unload takes it out of the process: it was held once.
    EXPECT_EQ(freeUnusedLibraries(), 1);
    EXPECT_FALSE(moduleLoaded());
}

TEST_F(Creation, lockedFactoryKeepsItsLibraryLoaded)
{
    ASSERT_TRUE(registerServer(CLSID_TestObject, kModule));
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject(CLSID_TestObject, IID_IClassFactory, factory.put()), S_OK);
    EXPECT_EQ(moduleCount(testmodule::kFactoryReferencesExport), 1);
    // A non-null first argument asks for aggregation, which the module's factory refuses. The
    // factory itself serves as a convenient outer object, and the temporary ComPtr lives until the
    // call returns.
    EXPECT_EQ(factory->CreateInstance(factory.get(), IID_IUnknown, ComPtr<IUnknown>().put()), CLASS_E_NOAGGREGATION);
    ASSERT_EQ(factory->LockServer(true), S_OK);
    // With the factory pointer gone, the server lock is the one thing left that keeps the library
    // loaded.
    factory.reset();
    EXPECT_EQ(freeUnusedLibraries(), 0);
    EXPECT_TRUE(moduleLoaded());

    // The lock is undone through a newly fetched factory, so it counts for the module and not for
    // the pointer that took it.
    ASSERT_EQ(getClassObject(CLSID_TestObject, IID_IClassFactory, factory.put()), S_OK);
    ASSERT_EQ(factory->LockServer(false), S_OK);
    factory.reset();
    EXPECT_EQ(freeUnusedLibraries(), 1);
}

TEST_F(Creation, failuresOfTheServerArePassedOnWithTheFactoryReleased)
{
    ASSERT_TRUE(registerServer(CLSID_TestObject, kModule));
    ASSERT_TRUE(registerServer(kUnknownClass, kModule)); // a class the library does not serve
    void* out = nullptr;
    std::string why;
    // The class is served but the requested interface is not. Both counts below must be back at
    // zero, so a failed request leaves neither an object nor a factory reference behind.
    EXPECT_EQ(createInstance(CLSID_TestObject, IID_IDispatch, &out, &why), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // 0x80004002 is the value of E_NOINTERFACE; the reason carries the server's own code.
    EXPECT_NE(why.find("0x80004002"), std::string::npos) << why;
    EXPECT_EQ(moduleCount(testmodule::kFactoryReferencesExport), 0);
    EXPECT_EQ(moduleCount(testmodule::kLiveObjectsExport), 0);

    EXPECT_EQ(createInstance(kUnknownClass, IID_IUnknown, &out, &why), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_NE(why.find(formatGuid(kUnknownClass)), std::string::npos) << why;
    EXPECT_EQ(createInstance(CLSID_TestObject, IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(Creation, progIdLeadsToItsClass)
{
    ASSERT_TRUE(ClassRegistry().edit([](RegistryTree& tree) {
        tree.setValue("TEST.Object\\CLSID", "", formatGuid(CLSID_TestObject));
        tree.setValue("TEST.Broken\\CLSID", "", "{not a guid}");
    }));
    // Stored as TEST.Object and looked up in lower case: the match ignores case.
    EXPECT_EQ(clsidFromProgId("test.object"), CLSID_TestObject);
    EXPECT_FALSE(clsidFromProgId("TEST.Broken"));
    EXPECT_FALSE(clsidFromProgId("TEST.Missing"));
    EXPECT_FALSE(clsidFromProgId(""));
    // With its backslashes this is a key path and not a ProgID, so it must give no class although
    // TEST.Object is registered.
    EXPECT_FALSE(clsidFromProgId("TEST.Object\\CLSID\\.."));
}

// Libraries made here differ in the major version alone. They share the libid and both interface
// ids, so registering a second version writes to the same Interface keys as the first.
TypeLibrary sampleLibrary(std::uint16_t major)
{
    TypeLibrary lib;
    lib.libid = guidFromLiteral("{FF7B37E3-9BCD-11CF-9820-00400519B8D3}");
    lib.name = "SampleLib";
    lib.majorVersion = major;
    lib.helpString = "Sample Control";
    InterfaceDesc dispatch;
    dispatch.name = "_DSample";
    dispatch.iid = guidFromLiteral("{FF7B37E1-9BCD-11CF-9820-00400519B8D3}");
    InterfaceDesc events;
    events.name = "_DSampleEvents";
    events.iid = guidFromLiteral("{FF7B37E2-9BCD-11CF-9820-00400519B8D3}");
    lib.interfaces = {dispatch, events};
    return lib;
}

TEST_F(Creation, typeLibraryRegistrationWritesAndRemovesItsEntries)
{
    const TypeLibrary v1 = sampleLibrary(1);
    const TypeLibrary v2 = sampleLibrary(2);
    const std::string lib = "TypeLib\\{FF7B37E3-9BCD-11CF-9820-00400519B8D3}";
    const std::string dispatch = "Interface\\{FF7B37E1-9BCD-11CF-9820-00400519B8D3}";
    ASSERT_TRUE(registerTypeLibrary(v1, "/opt/veldoran/lib/libsample.so"));
    ASSERT_TRUE(registerTypeLibrary(v2, "/opt/veldoran/lib/libsample2.so"));

    const std::optional<RegistryTree> tree = ClassRegistry().read();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->value(lib + "\\1.0"), "Sample Control");
    EXPECT_EQ(tree->value(lib + "\\1.0\\0\\linux"), "/opt/veldoran/lib/libsample.so");
    EXPECT_EQ(tree->value(lib + "\\1.0\\FLAGS"), "0");
    EXPECT_EQ(tree->value(lib + "\\1.0\\HELPDIR"), "/opt/veldoran/lib");
    EXPECT_EQ(tree->value(dispatch), "_DSample");
    // This link names the library that owns the interface entry; unregistering goes by it, as the
    // takeover below shows.
    EXPECT_EQ(tree->value(dispatch + "\\TypeLib"), "{FF7B37E3-9BCD-11CF-9820-00400519B8D3}");
    EXPECT_EQ(tree->value("Interface\\{FF7B37E2-9BCD-11CF-9820-00400519B8D3}"), "_DSampleEvents");
    EXPECT_EQ(tree->subkeys(lib), (std::vector<std::string>{"1.0", "2.0"}));

    ASSERT_TRUE(unregisterTypeLibrary(v1));
    EXPECT_FALSE(ClassRegistry().read()->keyExists(lib + "\\1.0"));
    EXPECT_TRUE(ClassRegistry().read()->keyExists(lib + "\\2.0"));
    // The interface entry goes with version 1 although version 2 is still registered: both have
    // the same libid, which is what the link holds.
    EXPECT_FALSE(ClassRegistry().read()->keyExists(dispatch));

    // An interface that another library has taken over since stays.
    ASSERT_TRUE(ClassRegistry().edit([&](RegistryTree& t) {
        t.setValue(dispatch, "", "_DOther");
        t.setValue(dispatch + "\\TypeLib", "", "{00000000-1111-2222-3333-444444444444}");
    }));
    ASSERT_TRUE(unregisterTypeLibrary(v2));
    const std::optional<RegistryTree> after = ClassRegistry().read();
    // Version 2 was the last one, so the whole library key is gone and not just its 2.0 subkey.
    EXPECT_FALSE(after->keyExists(lib));
    EXPECT_EQ(after->value(dispatch), "_DOther");
}

TEST_F(Creation, typeLibraryRegistrationFailsOnADamagedRegistry)
{
    std::filesystem::create_directories(std::filesystem::path(registryPath()).parent_path());
    testenv::writeFile(registryPath(), "garbage\n");
    EXPECT_FALSE(registerTypeLibrary(sampleLibrary(1), "/x/libsample.so"));
    EXPECT_FALSE(unregisterTypeLibrary(sampleLibrary(1)));
    // A refused edit must leave the damaged file byte for byte as it was, not replace it with a
    // fresh registry.
    EXPECT_EQ(testenv::readFile(registryPath()), "garbage\n");
}

} // namespace
