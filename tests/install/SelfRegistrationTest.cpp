// The program registers its capture control itself: with a class registry
// that names no control, or names one whose library is gone, the program the
// build made records all the same, and says on its debug channel that it
// registered the control built beside it.

#include "tests/install/ProgramRecording.h"

#include "capture/contract/PeltavoxContract.h"
#include "platform/automation/ClassRegistry.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/TestNames.h"

#include <gtest/gtest.h>

#include <ostream>

namespace fs = std::filesystem;

namespace {

struct Case {
    const char* name;
    bool entryForAGoneLibrary;
};

const Case kCases[] = {
    {"an empty registry", false},
    {"an entry naming a library that is gone", true},
};

// Named in test listings by its description.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class ProgramSelfRegistration : public ::testing::TestWithParam<Case> {};

TEST_P(ProgramSelfRegistration, endsWithAWorkingControlAndSaysItRegisteredIt)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
    const Case& c = GetParam();
    installtest::ProgramHome home;
    const std::string gone = (home.root() / "removed/libpeltavox.so").string();
    const std::string key = "CLSID\\" + automation::formatGuid(peltavox::CLSID_Peltavox) + "\\InprocServer32";
    if (c.entryForAGoneLibrary) {
        ASSERT_TRUE(automation::ClassRegistry(home.registryPath()).edit(
            [&](automation::RegistryTree& tree) { tree.setValue(key, "", gone); }));
    }

    const installtest::Recording recording = installtest::recordThrough(VELDORAN_PROGRAM, VELDORAN_DDE, home, 1.0);
    ASSERT_EQ(recording.problem, "") << home.debugLines();
    installtest::expectLogOfTheDefaultFormat(recording.log, 0.5);

    const std::string found =
        c.entryForAGoneLibrary ? "is registered with " + gone + ", which no longer exists" : "is not registered";
    const std::string line = "The capture control " + found + ": registered " PELTAVOX_LIBRARY "\n";
    EXPECT_NE(home.debugLines().find(line), std::string::npos) << home.debugLines();
    EXPECT_EQ(automation::ClassRegistry(home.registryPath()).value(key), PELTAVOX_LIBRARY);
}

INSTANTIATE_TEST_SUITE_P(Registry, ProgramSelfRegistration, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return testsupport::testNameOf(info.param.name); });

} // namespace
