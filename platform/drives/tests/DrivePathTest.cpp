// Drive paths: what is a path on a drive, and what may never be translated.

#include "platform/drives/DriveService.h"
#include "platform/drives/MappedDriveService.h"
#include "platform/drives/tests/DriveTestHome.h"

namespace {

using drives::DrivePath;
using drives::parseDrivePath;

// Checks the drive path parser as plain text first, then the same rules through a service that
// reads a map file. Accepted and refused inputs stand in tables, and a third table holds
// carriesFileName to what parseDrivePath makes of the same name. The last test writes a map into a
// private home and expects nativePath to answer with a folder below the mapped one, or with
// nothing.
TEST(DrivePath, acceptedPathsGiveTheLetterAndComponents)
{
    // Letters come back in upper case, both slashes separate, runs of them count as one and a
    // trailing one adds nothing. Components are kept byte for byte: blanks, a later colon and
    // bytes that are not UTF-8 all survive.
    const struct {
        std::string path;
        char letter;
        std::vector<std::string> components;
    } cases[] = {
        {"C:", 'C', {}},
        {"c:", 'C', {}},
        {"c:\\", 'C', {}},
        {"C:/", 'C', {}},
        {"z:\\a\\", 'Z', {"a"}},
        {"C:\\a\\b", 'C', {"a", "b"}},
        {"C:/a", 'C', {"a"}},
        {"C:\\a/b\\c", 'C', {"a", "b", "c"}},
        {"C:\\\\a\\\\\\b//", 'C', {"a", "b"}},
        {"C:\\Veldoran Log Data\\960612143005 .wav", 'C', {"Veldoran Log Data", "960612143005 .wav"}},
        {"C:\\...", 'C', {"..."}},
        {"C:\\.hidden", 'C', {".hidden"}},
        {"C:\\a..", 'C', {"a.."}},
        {"C:\\ a ", 'C', {" a "}},
        {"C:\\a:b", 'C', {"a:b"}},
        {"C:\\\xff\xfe", 'C', {"\xff\xfe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::optional<DrivePath> parsed = parseDrivePath(c.path);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->letter, c.letter);
        EXPECT_EQ(parsed->components, c.components);
    }
}

TEST(DrivePath, refusedPaths)
{
    // A ".." is refused even where it would stay on the drive, as in C:\a\..\b; nothing is folded
    // away. The two strings with a NUL need their lengths (6 and 3), or the literal would end at
    // the NUL and become an accepted path.
    const std::string refused[] = {
        "",
        "C",
        ":",
        ":\\",
        "1:\\",
        "CC:\\",
        "C;\\",
        " C:",
        "C:a",             // relative to a current folder, which drives here do not have
        "\xc3\x84:\\",     // not an ASCII letter
        "C:\\.",
        "C:\\..",
        "C:/..",
        "C:\\a\\..\\b",
        "C:\\a\\..",
        "C:/./a",
        "C:\\..\\..\\etc\\passwd",
        std::string("C:\\a\0b", 6),
        std::string("C:\0", 3),
    };
    for (const std::string& path : refused)
        EXPECT_FALSE(parseDrivePath(path)) << "accepted: \"" << path << "\" (" << path.size() << " bytes)";
}

// A name is carried exactly when the path of a folder and that name parses to
// the folder's components and the name itself.
TEST(DrivePath, aNameIsCarriedWhenItStaysOneComponent)
{
    const struct {
        std::string name;
        bool carried;
    } cases[] = {
        {"960612143005  - 143502.wav", true},
        {" a ", true},
        {"a:b", true},
        {"...", true},
        {".hidden", true},
        {"\xff\xfe.wav", true},
        {"", false},
        {".", false},
        {"..", false},
        {"sub\\x.wav", false},
        {"sub/x.wav", false},
        {"x.wav\\", false},
        {"\\x.wav", false},
        {std::string("a\0b.wav", 7), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.name + "\"");
        EXPECT_EQ(drives::carriesFileName(c.name), c.carried);
        // A parse that succeeds is not enough: "x.wav\" parses, but its last component is "x.wav",
        // which is not the name given. "sub\x.wav" gives three components instead of two.
        const std::optional<DrivePath> parsed = parseDrivePath("C:\\Veldoran Log Data\\" + c.name);
        const bool exact = parsed && parsed->components == std::vector<std::string>{"Veldoran Log Data", c.name};
        EXPECT_EQ(exact, c.carried) << "as the translation reads it";
    }
}

class NativePath : public drivetest::PrivateHome {};

TEST_F(NativePath, translatesOnlyPathsThatStayOnAMappedDrive)
{
    const auto c = folder("c");
    drives::MappedDriveService service(writeMap("C=" + c.string() + "\n"));
    EXPECT_EQ(service.nativePath("C:"), c);
    EXPECT_EQ(service.nativePath("c:\\"), c);
    // Neither a nor b is created in this test, so translation works on the text and does not ask
    // for the target to exist.
    EXPECT_EQ(service.nativePath("c:\\a//b\\"), c / "a" / "b");
    EXPECT_EQ(service.nativePath("C:\\Veldoran Log Data\\x.wav"), c / "Veldoran Log Data" / "x.wav");
    for (const std::string path : {"C:\\..", "C:\\a\\..\\..\\etc", "C:/../x", "C:\\.\\a", "D:\\a", "A:", "", "C:x",
                                   "/etc/passwd", "..\\C:"})
        EXPECT_FALSE(service.nativePath(path)) << path;
    // The length of 15 keeps the NUL and the climb behind it in the string.
    EXPECT_FALSE(service.nativePath(std::string("C:\\a\0/../../etc", 15)));
}

} // namespace
