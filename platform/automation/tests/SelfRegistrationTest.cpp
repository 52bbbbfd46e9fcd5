// A container registering the server it ships with: only when the registry
// names no library for the class, or one that is gone; never with something
// that is not a regular file; and always saying so on the debug channel.

#include "platform/automation/SelfRegistration.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Creation.h"
#include "platform/debug/DebugOutput.h"

#include "platform/automation/tests/TestEnvironment.h"
#include "platform/automation/tests/TestModule.h"
#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>

#include <filesystem>
#include <optional>

using namespace automation;

namespace {

const std::string kModule = AUTOMATION_TEST_MODULE;
// The same key that the test module's DllRegisterServer writes. The path is its default value.
const std::string kKey = "CLSID\\" + formatGuid(testmodule::CLSID_TestObject) + "\\InprocServer32";

// Where a case's library lies, made in the test's home.
enum class Library { TheServer, AFolder, AFifo, Nothing, ARelativePath };

// One row of the table: the registry entry and library a test starts from, and the outcome and
// warning expected of it. The name also becomes part of the test's name.
struct Case {
    const char* name;
    std::optional<std::string> entryBefore; // "<home>" stands for the test's home
    Library library;
    SelfRegistration outcome;
    const char* warning; // what the one warning line holds; "" for no line
};

const Case kCases[] = {
    {"an empty registry", std::nullopt, Library::TheServer, SelfRegistration::Registered,
     "The test server is not registered: registered <library>\n"},
    {"an entry naming a library that is gone", "<home>/old/server.so", Library::TheServer,
     SelfRegistration::Registered,
     "The test server is registered with <home>/old/server.so, which no longer exists: registered <library>\n"},
    {"an entry naming a library that is there", AUTOMATION_NOT_A_SERVER, Library::TheServer,
     SelfRegistration::AlreadyRegistered, ""},
    {"a folder", std::nullopt, Library::AFolder, SelfRegistration::Refused, "<library> is not a regular file"},
    {"a FIFO", "<home>/old/server.so", Library::AFifo, SelfRegistration::Refused, "<library> is not a regular file"},
    {"no file", std::nullopt, Library::Nothing, SelfRegistration::Refused, "<library> cannot be found"},
    {"a relative path", std::nullopt, Library::ARelativePath, SelfRegistration::Refused,
     "<library> is not an absolute path"},
};

// Named in test listings by its description.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// Searches from the start again after each replacement, so the marker must not be empty and the
// new text must not contain it; otherwise the loop would not end.
std::string replaced(std::string text, const std::string& marker, const std::string& by)
{
    for (std::size_t at; (at = text.find(marker)) != std::string::npos;)
        text.replace(at, marker.size(), by);
    return text;
}

class SelfRegistrationCase : public testenv::PrivateHome, public ::testing::WithParamInterface<Case> {
protected:
    // Expected texts are written with placeholders because the home folder is known only at run
    // time.
    std::string expand(const std::string& text, const std::string& library) const
    {
        return replaced(replaced(text, "<home>", home_.path().string()), "<library>", library);
    }

    std::string libraryOf(Library kind) const
    {
        switch (kind) {
        case Library::TheServer: return kModule;
        case Library::AFolder: return home_.path().string();
        // A FIFO exists at its path but is no regular file, and opening one for reading normally
        // blocks until a writer appears. The check on mkfifo is an EXPECT because an ASSERT cannot
        // be used in a function that returns a value.
        case Library::AFifo: {
            const std::string fifo = home_ / "server.so";
            EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
            return fifo;
        }
        // The file is deliberately not created, nor is the folder it would lie in.
        case Library::Nothing: return home_ / "none/server.so";
        case Library::ARelativePath: return "server.so";
        }
        return {};
    }
};

TEST_P(SelfRegistrationCase, registersOnlyWhatIsMissingAndSaysSo)
{
    const Case& c = GetParam();
    if (c.entryBefore) {
        const std::string entry = expand(*c.entryBefore, "");
        ASSERT_TRUE(ClassRegistry().edit([&](RegistryTree& tree) { tree.setValue(kKey, "", entry); }));
    }
    // Read after the entry has been prepared, so the comparison at the end shows only what the
    // call under test changed.
    const std::string before = testenv::readFile(registryPath());
    const std::string library = libraryOf(c.library);

    // Capturing starts after the setup, so lines written while the entry was being prepared do not
    // count.
    debug::ScopedCapture capture;
    EXPECT_EQ(registerWhereMissing(testmodule::CLSID_TestObject, library, "The test server"), c.outcome);

    const std::string warning = expand(c.warning, library);
    if (warning.empty()) {
        // The message is evaluated only when the check fails, and then there is at least one line
        // for front() to return.
        EXPECT_TRUE(capture.lines().empty()) << capture.lines().front();
    } else {
        // Has to stop the test on failure, because the checks below read the first warning.
        ASSERT_EQ(capture.warnings().size(), 1u) << "every line: " << capture.lines().size();
        EXPECT_NE(capture.warnings().front().find(warning), std::string::npos) << capture.warnings().front();
        // The line must begin with the description passed in by the caller, which tells the reader
        // which server is meant.
        EXPECT_EQ(capture.warnings().front().rfind("The test server ", 0), 0u);
    }

    if (c.outcome == SelfRegistration::Registered) {
        EXPECT_EQ(ClassRegistry().value(kKey), library);
        // The registered server serves its objects.
        ComPtr<testmodule::ITestObject> object;
        ASSERT_EQ(createInstance(testmodule::CLSID_TestObject, testmodule::IID_ITestObject, object.put()), S_OK);
        EXPECT_EQ(object->answer(), 42);
        // The object must go before the libraries are freed, or the module would count as in use
        // and stay loaded for the cases that follow.
        object.reset();
        freeUnusedLibraries();
    } else {
        EXPECT_EQ(testenv::readFile(registryPath()), before) << "the registry was changed";
    }
}

// Googletest allows only letters, digits and underscores in a test name, and the descriptions
// contain spaces.
INSTANTIATE_TEST_SUITE_P(Library, SelfRegistrationCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return testsupport::testNameOf(info.param.name); });

class SelfRegistrationRegistry : public testenv::PrivateHome {};

TEST_F(SelfRegistrationRegistry, damagedRegistryIsLeftAsItIs)
{
    std::filesystem::create_directories(std::filesystem::path(registryPath()).parent_path());
    testenv::writeFile(registryPath(), "garbage\n");
    debug::ScopedCapture capture;
    // An unreadable registry is a failure of its own, unlike an empty one, which leads to a
    // registration.
    EXPECT_EQ(registerWhereMissing(testmodule::CLSID_TestObject, kModule, "The test server"),
              SelfRegistration::Failed);
    ASSERT_EQ(capture.warnings().size(), 1u);
    EXPECT_NE(capture.warnings().front().find("cannot be read"), std::string::npos) << capture.warnings().front();
    EXPECT_EQ(testenv::readFile(registryPath()), "garbage\n");
}

TEST(RegistrationExport, missingLibraryOrExportIsSaidAndCallsNothing)
{
    std::string why;
    EXPECT_EQ(callRegistrationExport("/nonexistent/server.so", "DllRegisterServer", &why), CO_E_DLLNOTFOUND);
    EXPECT_EQ(why.rfind("library /nonexistent/server.so could not be loaded: ", 0), 0u) << why;
    // This library loads but lacks the export, so the reason names the missing function instead of
    // a loader error.
    EXPECT_EQ(callRegistrationExport(AUTOMATION_NOT_A_SERVER, "DllRegisterServer", &why), CO_E_ERRORINDLL);
    EXPECT_EQ(why, std::string(AUTOMATION_NOT_A_SERVER) + " does not export DllRegisterServer");
}

} // namespace
