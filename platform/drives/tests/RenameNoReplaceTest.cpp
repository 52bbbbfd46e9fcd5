// Renaming without replacing, on real files: whatever is at the new name (a
// file, a folder, a symbolic link, even one that points nowhere) stays, and so
// does the file that was to be renamed.

#include "platform/drives/RenameNoReplace.h"
#include "tests/support/PrivateHome.h"

#include <filesystem>
#include <ostream>
#include <string>

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

// One thing that can stand at the new name. The maker is a plain function pointer, so the lambdas
// in the list below must not capture; what they need comes in as the new name and the folder
// around it.
struct Occupant {
    // Also used as the test's name, so it may hold only letters, digits and underscores.
    const char* what;
    void (*make)(const fs::path& at, const fs::path& folder);
};

// ctest shows a case by what stands at the new name.
void PrintTo(const Occupant& occupant, std::ostream* out)
{
    *out << occupant.what;
}

class RenameNoReplace : public testsupport::PrivateHome, public ::testing::WithParamInterface<Occupant> {
protected:
    fs::path logs() const { return folder("logs"); }
};

using RenameNoReplaceFree = testsupport::PrivateHome;

TEST_P(RenameNoReplace, leavesBothNamesAsTheyWereWhenTheNewNameIsTaken)
{
    const fs::path from = logs() / "960612143005 .wav";
    const fs::path to = logs() / "960612143005  - 143502.wav";
    writeFile(from, "the new log");
    GetParam().make(to, logs());
    // Looks at the name itself without following a link. A plain status() would report a dangling
    // link as not found, and the case would lose its point.
    const fs::file_status before = fs::symlink_status(to);
    // Target and contents are read only for the type that has them; a folder is compared by type
    // alone.
    const std::string targetBefore = fs::is_symlink(before) ? fs::read_symlink(to).string() : "";
    const std::string contentBefore = fs::is_regular_file(before) ? readFile(to) : "";

    std::error_code error;
    EXPECT_FALSE(drives::renameNoReplace(from, to, error));
    EXPECT_EQ(error, std::errc::file_exists) << error.message();
    EXPECT_EQ(readFile(from), "the new log");
    const fs::file_status after = fs::symlink_status(to);
    EXPECT_EQ(after.type(), before.type());
    if (fs::is_symlink(after)) {
        EXPECT_EQ(fs::read_symlink(to).string(), targetBefore);
    }
    if (fs::is_regular_file(after)) {
        EXPECT_EQ(readFile(to), contentBefore);
    }
    EXPECT_FALSE(fs::exists(logs() / "nowhere")) << "a dangling link's target was created";
    // Only the case with a link to a file creates "other". There its text must be untouched; in
    // the other cases the file is absent and reads as empty.
    EXPECT_EQ(readFile(logs() / "other"), fs::exists(logs() / "other") ? "someone else's" : "");
}

// The two link cases differ in whether the target exists, because an existence check that follows
// links would take the dangling one for a free name.
INSTANTIATE_TEST_SUITE_P(
    Occupants, RenameNoReplace,
    ::testing::Values(
        Occupant{"anOlderLog", [](const fs::path& at, const fs::path&) { writeFile(at, "an older log"); }},
        Occupant{"aFolder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
        Occupant{"aLinkToAFile",
                 [](const fs::path& at, const fs::path& folder) {
                     writeFile(folder / "other", "someone else's");
                     fs::create_symlink(folder / "other", at);
                 }},
        Occupant{"aLinkToNothing",
                 [](const fs::path& at, const fs::path& folder) { fs::create_symlink(folder / "nowhere", at); }}),
    [](const ::testing::TestParamInfo<Occupant>& info) { return std::string(info.param.what); });

TEST_F(RenameNoReplaceFree, renamesWhenTheNewNameIsFree)
{
    const fs::path logs = folder("logs");
    writeFile(logs / "a.wav", "log");
    std::error_code error;
    EXPECT_TRUE(drives::renameNoReplace(logs / "a.wav", logs / "b.wav", error)) << error.message();
    // Success must leave the error clear, not just return true.
    EXPECT_FALSE(error);
    EXPECT_FALSE(fs::exists(logs / "a.wav"));
    EXPECT_EQ(readFile(logs / "b.wav"), "log");

    // A missing source is reported as such, and the free new name must not come into being as a
    // side effect.
    EXPECT_FALSE(drives::renameNoReplace(logs / "missing.wav", logs / "c.wav", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(fs::exists(logs / "c.wav"));
}

} // namespace
