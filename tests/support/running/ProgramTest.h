#pragma once
// The fixture of the tests that run the real program and watch it: a folder
// of the test's own for its home, drive and files, and a skip where no private
// sound server runs (outside scripts/test.sh). `Base` is ::testing::Test or a
// TestWithParam<...> for a table of cases.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtGlobal>

#include <filesystem>
#include <string>

namespace apptest {

template <typename Base = ::testing::Test>
class ProgramTest : public Base {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
        ASSERT_TRUE(dir_.isValid());
    }
    std::filesystem::path path(const std::string& name) const
    {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }

    QTemporaryDir dir_;
};

} // namespace apptest
