#pragma once
// Temporary folders and environment for the tests: every test runs with HOME and
// XDG_DATA_HOME inside a folder of its own, so no test can reach the user's
// real class registry.

#include "tests/support/PrivateHome.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace testenv {

using testsupport::readFile;
using testsupport::writeFile;

class TempFolder : public testsupport::TempFolder {
public:
    TempFolder() : testsupport::TempFolder("automation-test") {}
};

// A fixture whose tests see a fresh, empty data home.
class PrivateHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("HOME", home_.path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    }
    std::string registryPath() const { return home_ / "data/veldoran/classes.reg"; }

    TempFolder home_;
};

} // namespace testenv
