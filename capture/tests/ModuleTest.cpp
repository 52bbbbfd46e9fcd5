// The control library as a server: its exports, its registration into the
// class registry, creation by class identifier, unloading, its version block.

#include "capture/tests/ControlFixture.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Creation.h"
#include "platform/automation/testing/VersionInfo.h"

#include <QProcess>

#include <dlfcn.h>

using namespace automation;

namespace {

// Drives the control library through its C entry points, looked up by name in a library handle
// that the test class opens itself, and checks the results in the class registry, in created
// objects and in the return codes. The tests start from what ControlFixture prepares: entries
// already registered and a live control in control_. That control counts against unloading, so the
// unloading tests release it first. These key paths are shared by the registration and
// unregistration tests, which must agree on what is written and removed.
const std::string kControl = "CLSID\\{FF7B37E0-9BCD-11CF-9820-00400519B8D3}";
const std::string kPage = "CLSID\\{FF7B37E4-9BCD-11CF-9820-00400519B8D3}";
const std::string kTypeLib = "TypeLib\\{FF7B37E3-9BCD-11CF-9820-00400519B8D3}\\1.0";

class Module : public ControlFixture {
protected:
    // The base fixture goes first because the tests need its registered control. Loading a library
    // that is already in the process gives another reference to the same copy, so DllCanUnloadNow
    // asked through module_ also counts the fixture's control.
    void SetUp() override
    {
        ControlFixture::SetUp();
        module_ = dlopen(controlLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override
    {
        // Gives back the reference taken in SetUp, before the base fixture takes its own state
        // down.
        dlclose(module_);
        ControlFixture::TearDown();
    }
    // Fn must match the real signature of the export, since the cast checks nothing. A missing
    // name gives a null pointer, and most callers here call the result at once.
    template <class Fn>
    Fn entry(const char* name)
    {
        return reinterpret_cast<Fn>(dlsym(module_, name));
    }
    void* module_ = nullptr;
};

TEST_F(Module, registrationWritesTheControlsEntries)
{
    const ClassRegistry registry;
    EXPECT_EQ(registry.value(kControl), "Peltavox Control");
    EXPECT_EQ(registry.value(kControl + "\\ProgID"), "TOLVENCO.Peltavox");
    EXPECT_EQ(registry.value(kControl + "\\InprocServer32"), controlLibraryPath());
    // The toolbox entry is the library path followed by a comma and the number of the bitmap
    // resource, so it changes with the place the library is registered from.
    EXPECT_EQ(registry.value(kControl + "\\ToolboxBitmap32"), controlLibraryPath() + ", 1");
    EXPECT_EQ(registry.value(kControl + "\\MiscStatus\\1"), "132497");
    EXPECT_EQ(registry.value(kControl + "\\TypeLib"), "{FF7B37E3-9BCD-11CF-9820-00400519B8D3}");
    EXPECT_EQ(registry.value(kControl + "\\Version"), "1.0");
    // Control is a marker key, so its presence is tested and not a value. Insertable is a marker
    // too, and must be absent.
    EXPECT_TRUE(registry.read()->keyExists(kControl + "\\Control"));
    EXPECT_FALSE(registry.read()->keyExists(kControl + "\\Insertable"));
    EXPECT_EQ(registry.value("TOLVENCO.Peltavox\\CLSID"), "{FF7B37E0-9BCD-11CF-9820-00400519B8D3}");
    EXPECT_EQ(registry.value(kPage), "Peltavox Property Page");
    EXPECT_EQ(registry.value(kPage + "\\InprocServer32"), controlLibraryPath());
    EXPECT_EQ(registry.value(kTypeLib), "TOLVENCO Peltavox Control");
    // Goes the other way from the entries above: the lookup starts at the program name and must
    // end at the same identifier, printed in upper case with braces.
    EXPECT_EQ(formatGuid(*clsidFromProgId("TOLVENCO.Peltavox")), "{FF7B37E0-9BCD-11CF-9820-00400519B8D3}");
}

TEST_F(Module, unregistrationRemovesThemAndCreationThenFailsCleanly)
{
    control_.reset();
    ASSERT_EQ(entry<DllUnregisterServerFn>("DllUnregisterServer")(), S_OK);
    // The tree is read after unregistering and before the later registration, so the checks below
    // see the registry in between.
    const auto tree = ClassRegistry().read();
    ASSERT_TRUE(tree);
    // kTypeLib ends in the version, so for the type library it is the 1.0 key that must be gone;
    // the key above it is not looked at.
    for (const std::string& key : {kControl, kPage, kTypeLib, std::string("TOLVENCO.Peltavox")})
        EXPECT_FALSE(tree->keyExists(key)) << key;

    ComPtr<IDispatch> control;
    std::string why;
    // A class that is not registered must give the standard error, leave the pointer empty and put
    // a text into why.
    EXPECT_EQ(createInstance(guidFromLiteral("{FF7B37E0-9BCD-11CF-9820-00400519B8D3}"), IID_IDispatch,
                             control.put(), &why),
              REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(control);
    EXPECT_FALSE(why.empty());
    // Unregistering twice is harmless; registering again restores creation.
    EXPECT_EQ(entry<DllUnregisterServerFn>("DllUnregisterServer")(), S_OK);
    // Registration has to come before createControl, which needs the entries removed above.
    EXPECT_EQ(entry<DllRegisterServerFn>("DllRegisterServer")(), S_OK);
    EXPECT_TRUE(createControl());
}

TEST_F(Module, aRegistryThatCannotBeWrittenFailsRegistration)
{
    // The temporary QFile creates the file and closes it at the end of the statement; the empty
    // file stays behind and occupies the name.
    const std::string blocked = tempPath("blocked");
    ASSERT_TRUE(QFile(QString::fromStdString(blocked)).open(QIODevice::WriteOnly)); // a file where a folder must be
    // The library is already loaded at this point, so the test also needs the registry location to
    // be taken from the environment at the time of the call and not remembered from loading.
    setenv("XDG_DATA_HOME", blocked.c_str(), 1);
    EXPECT_EQ(entry<DllRegisterServerFn>("DllRegisterServer")(), hr(0x80040200));
    EXPECT_EQ(entry<DllUnregisterServerFn>("DllUnregisterServer")(), hr(0x80040200));
}

TEST_F(Module, classObjectsExistOnlyForTheTwoClasses)
{
    auto getClassObject = entry<DllGetClassObjectFn>("DllGetClassObject");
    ASSERT_NE(getClassObject, nullptr);
    // Starts as a non-null value, so the null check after the failed call proves that the function
    // itself clears the output.
    void* out = reinterpret_cast<void*>(1);
    const CLSID other = guidFromLiteral("{00000000-0000-0000-0000-000000000001}");
    EXPECT_EQ(getClassObject(&other, &IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);

    // The property page has a class object of its own. The factory is followed through to a
    // working page, whose title and size show that the right class was made.
    const CLSID page = guidFromLiteral("{FF7B37E4-9BCD-11CF-9820-00400519B8D3}");
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject(&page, &IID_IClassFactory, factory.put()), S_OK);
    ComPtr<IPropertyPage> propertyPage;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPropertyPage, propertyPage.put()), S_OK);
    std::string title;
    Size size;
    ASSERT_EQ(propertyPage->GetPageInfo(&title, &size), S_OK);
    EXPECT_EQ(title, "General");
    EXPECT_EQ(size.cx, 250);
    EXPECT_EQ(size.cy, 62);
    ComPtr<IUnknown> aggregated;
    // Any non-null outer object asks for aggregation, so the page serves as one. IUnknown is the
    // interface COM requires in such a request, which leaves the outer object as the reason for
    // the refusal.
    EXPECT_EQ(factory->CreateInstance(propertyPage.get(), IID_IUnknown, aggregated.put()), CLASS_E_NOAGGREGATION);
}

TEST_F(Module, theLibraryMayUnloadOnlyWithNoLiveObjectOrLock)
{
    auto canUnload = entry<DllCanUnloadNowFn>("DllCanUnloadNow");
    EXPECT_EQ(canUnload(), S_FALSE); // the fixture's control is alive
    control_.reset();
    EXPECT_EQ(canUnload(), S_OK);

    const CLSID clsid = guidFromLiteral("{FF7B37E0-9BCD-11CF-9820-00400519B8D3}");
    // The factory stays alive to the end of the test, yet the library reports S_OK again after the
    // unlock: a class object that is merely held does not block unloading, while LockServer does.
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(entry<DllGetClassObjectFn>("DllGetClassObject")(&clsid, &IID_IClassFactory, factory.put()), S_OK);
    factory->LockServer(true);
    EXPECT_EQ(canUnload(), S_FALSE);
    factory->LockServer(false);
    EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(Module, anUnbalancedUnlockNeverKeepsTheLibraryLoaded)
{
    auto canUnload = entry<DllCanUnloadNowFn>("DllCanUnloadNow");
    // Without this release the live control would give S_FALSE by itself and hide the effect of
    // the lock count.
    control_.reset();
    const CLSID clsid = guidFromLiteral("{FF7B37E0-9BCD-11CF-9820-00400519B8D3}");
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(entry<DllGetClassObjectFn>("DllGetClassObject")(&clsid, &IID_IClassFactory, factory.put()), S_OK);
    // Unlocks without a lock: the count stays at zero, not below.
    EXPECT_EQ(factory->LockServer(false), S_OK);
    EXPECT_EQ(factory->LockServer(false), S_OK);
    EXPECT_EQ(canUnload(), S_OK);
    // And a lock after them still holds the library, until its own unlock.
    factory->LockServer(true);
    // Had the two extra unlocks taken the count to -2, this one lock would bring it to -1 and not
    // to 1, and the library could be unloaded while a client holds it.
    EXPECT_EQ(canUnload(), S_FALSE);
    factory->LockServer(false);
    EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(Module, onlyTheFourEntryPointsAreExported)
{
    QProcess nm;
    // Lists the dynamic symbols that the library defines itself, leaving out those it imports.
    nm.start("nm", {"-D", "--defined-only", QString::fromStdString(controlLibraryPath())});
    // A missing tool, a run longer than ten seconds or an error exit skips the test, since none of
    // them says anything about the library.
    if (!nm.waitForFinished(10000) || nm.exitCode() != 0)
        GTEST_SKIP() << "nm is not available to list the library's symbols";
    QStringList functions;
    for (const QString& line : QString::fromLocal8Bit(nm.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(' ', Qt::SkipEmptyParts);
        // A defined symbol is printed as address, type letter and name. T marks a global function
        // in the code section, so weak symbols and data do not enter the comparison.
        if (parts.size() == 3 && parts[1] == "T")
            functions << parts[2];
    }
    // Sorting makes the comparison independent of the order nm prints in; the expected list is
    // alphabetical for the same reason.
    functions.sort();
    EXPECT_EQ(functions, (QStringList{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                      "DllUnregisterServer"}));
}

TEST_F(Module, theVersionBlockIsReadableWithoutLoadingTheLibrary)
{
    // The reader gets just the path and no module handle, so the block must be found in the file
    // itself.
    const auto info = readVersionInfo(controlLibraryPath());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->get("FILEVERSION"), "1,0,0,1");
    EXPECT_EQ(info->get("PRODUCTVERSION"), "1,0,0,1");
    // The text form is separate from the numeric one above and is written differently: 1.0.001
    // against 1,0,0,1.
    EXPECT_EQ(info->get("StringFileInfo\\040904B0\\FileVersion"), "1.0.001");
    EXPECT_EQ(info->get("StringFileInfo\\040904B0\\ProductVersion"), "1.0.001");
    EXPECT_EQ(info->get("StringFileInfo\\040904B0\\FileDescription"), "PELTAVOX OLE Control DLL");
    EXPECT_EQ(info->get("StringFileInfo\\040904B0\\InternalName"), "PELTAVOX");
    EXPECT_EQ(info->get("StringFileInfo\\040904B0\\ProductName"), "PELTAVOX");
    EXPECT_EQ(info->get("StringFileInfo\\040904B0\\OriginalFilename"), "PELTAVOX.DLL");
    EXPECT_EQ(info->get("StringFileInfo\\040904B0\\CompanyName"), "");
    EXPECT_EQ(info->get("StringFileInfo\\040904B0\\OLESelfRegister"), "");
}

} // namespace
