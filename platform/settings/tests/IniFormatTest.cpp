// The text form of the settings file as an operator writes it by hand, and
// files of random text: none crashes the store, and a change to one key of a
// readable file keeps every other value.

#include "platform/settings/IniFormat.h"
#include "platform/settings/IniSettingsStore.h"
#include "platform/settings/SettingsStore.h"
#include "tests/support/PrivateHome.h"

#include <random>

namespace {

namespace fs = std::filesystem;
using settings::IniSettingsStore;
using settings::KeyValues;

// Puts hand-written and random text into a real file and checks what the store reads from it. Two
// tables vary one line at a time: key lines under a fixed section, then section lines above a
// fixed key. The random test asks the parser whether a text is readable and holds the store to
// that answer: an unreadable file must keep its bytes, a readable one its values after a key is
// added.
class IniText : public testsupport::PrivateHome {
protected:
    std::string path() const { return (root() / "Veldoran.ini").string(); }
};

TEST_F(IniText, handWrittenEscapesAndBlanksRead)
{
    // The first unescaped equals sign splits the line, and blanks around both halves are dropped
    // unless written as escapes. An incomplete or unknown escape stays as typed, so \x4 remains
    // three characters. The value is a std::string because one case holds a NUL.
    const struct {
        const char* line;
        const char* key;
        std::string value;
    } cases[] = {
        {"k=v", "k", "v"},
        {"  k  =  v  ", "k", "v"},
        {"\tk\t=\tv w\t", "k", "v w"},
        {"k=", "k", ""},
        {"=v", "", "v"},
        {"k=a=b", "k", "a=b"},
        {"k\\=x=v", "k=x", "v"},
        {"\\[k=v", "[k", "v"},
        {"\\;k=v", ";k", "v"},
        {"k=\\x20padded\\x20", "k", " padded "},
        {"k=\\x4a\\x4B", "k", "JK"},
        {"k=\\x4", "k", "\\x4"},
        {"k=\\xZZ", "k", "\\xZZ"},
        {"k=a\\nb\\r\\tc", "k", "a\nb\r\tc"},
        {"k=\\\\server\\share", "k", "\\server\\share"},
        {"k=C:\\Veldoran Log Data", "k", "C:\\Veldoran Log Data"},
        {"k=ends\\", "k", "ends\\"},
        {"k=;not a comment", "k", ";not a comment"},
        {"k=\\x00", "k", std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        testsupport::writeFile(path(), std::string("[S]\n") + c.line + "\n");
        IniSettingsStore store(path());
        // Comparing the whole section also catches a line that was split at the wrong place or
        // read as more than one key.
        EXPECT_EQ(store.getAllSettings("S"), (KeyValues{{c.key, c.value}}));
    }
}

TEST_F(IniText, sectionLinesRead)
{
    // The name ends at the first unescaped closing bracket; an opening bracket or equals sign
    // inside it is ordinary text.
    const struct {
        const char* line;
        const char* name;
    } cases[] = {
        {"[S]", "S"},
        {"  [ S ]  ", "S"},
        {"[S] ; remark", "S"},
        {"[S]# remark", "S"},
        {"[]", ""},
        {"[a\\]b]", "a]b"},
        {"[a[b]", "a[b"},
        {"[a=b]", "a=b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        testsupport::writeFile(path(), std::string(c.line) + "\nk=v\n");
        IniSettingsStore store(path());
        EXPECT_EQ(store.getSetting(c.name, "k"), "v");
    }
}

// Random lines built from the characters that matter to the format: mostly
// section and key lines, some comments, blanks and lines of anything.
std::string randomFile(std::mt19937& random)
{
    // Delimiters, blanks and pieces of escapes are frequent here, so short texts often hold half
    // an escape or a stray carriage return.
    static const std::string alphabet = "ab[]=;#\\xn0 \t\r\xc3\xa9\xff";
    const auto piece = [&] {
        std::string text(random() % 8, ' ');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        return text;
    };
    std::string text;
    for (int lines = random() % 12; lines > 0; --lines) {
        switch (random() % 10) {
        case 0: case 1: text += "[" + piece() + "]"; break;
        case 2: text += ";" + piece(); break;
        case 3: break;
        // One in four of these lines ends in a control byte, which makes the file unreadable.
        case 4: text += piece() + (random() % 4 ? "" : "\x01"); break;
        default: text += piece() + "=" + piece();
        }
        text += random() % 5 ? "\n" : "\r\n";
    }
    return text;
}

TEST_F(IniText, randomFilesNeverCrashAndKeepTheirValues)
{
    // A fixed seed makes the generator's sequence the same on each run.
    std::mt19937 random(7);
    int readable = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = randomFile(random);
        // Half of the files start with a section, so that many are readable.
        if (round % 2)
            text = "[a]\n" + text;
        testsupport::writeFile(path(), text);
        const std::optional<settings::ini::Document> doc = settings::ini::parse(text);

        IniSettingsStore store(path());
        std::vector<std::pair<std::string, KeyValues>> before;
        if (doc)
            for (const auto& section : doc->sections)
                before.emplace_back(section.name, store.getAllSettings(section.name));
        // The alphabet has no e or w, and no escape it can form yields them, so this section
        // cannot already be in the file.
        store.saveSetting("new", "key", "value");
        if (!doc) {
            EXPECT_EQ(testsupport::readFile(path()), text);
            continue;
        }
        ++readable;
        // A second store has to take its values from the file, not from what the first one
        // remembers.
        IniSettingsStore reread(path());
        for (const auto& [name, keys] : before)
            EXPECT_EQ(reread.getAllSettings(name), keys) << "file:\n" << text;
        EXPECT_EQ(reread.getSetting("new", "key"), "value") << "file:\n" << text;
    }
    EXPECT_GT(readable, 300) << "too few readable files to show anything";
}

} // namespace
