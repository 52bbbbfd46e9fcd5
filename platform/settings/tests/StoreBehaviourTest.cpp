// The four store operations, run against both stores: the file store must
// behave like the memory store, and keep it across a reopening of the file.

#include "platform/settings/IniSettingsStore.h"
#include "platform/settings/SettingsStore.h"
#include "platform/settings/testing/MemorySettingsStore.h"
#include "tests/support/PrivateHome.h"

#include <memory>
#include <random>

namespace {

using settings::KeyValues;
using settings::SettingsStore;

// Runs the same tests on a memory store and a file store through one typed fixture. The kind's
// persists flag decides what reopen() does: the file store is replaced by a new object on the same
// path, so later reads depend on what was saved, while the memory store is kept. Tests write
// through store(), call reopen(), and compare values and key order. A reference taken before
// reopen() must not be used after it, as the file store behind it is gone.
struct MemoryKind {
    static constexpr bool persists = false;
};
struct IniKind {
    static constexpr bool persists = true;
};

template <typename Kind>
class StoreBehaviour : public testsupport::PrivateHome {
protected:
    void SetUp() override
    {
        // The base class goes first: the default path depends on the environment, so the private
        // home has to be in place before the store is built.
        PrivateHome::SetUp();
        reopen();
    }
    // The store as the next run of the program sees it.
    SettingsStore& reopen()
    {
        // The new store is built before the assignment destroys the old one, so for a moment two
        // stores exist on the same file.
        if constexpr (Kind::persists)
            store_ = std::make_unique<settings::IniSettingsStore>(settings::IniSettingsStore::defaultPath("Veldoran"));
        else if (!store_)
            store_ = std::make_unique<settings::MemorySettingsStore>();
        return *store_;
    }
    SettingsStore& store() { return *store_; }

private:
    std::unique_ptr<SettingsStore> store_;
};

using Kinds = ::testing::Types<MemoryKind, IniKind>;
class KindNames {
public:
    // The index argument is not needed, as the type alone gives the name. A type other than
    // MemoryKind is called Ini, so a third kind needs its own branch here.
    template <typename T>
    static std::string GetName(int)
    {
        return std::is_same_v<T, MemoryKind> ? "Memory" : "Ini";
    }
};
TYPED_TEST_SUITE(StoreBehaviour, Kinds, KindNames);

KeyValues driveKeys(int count, const std::string& prefix = "")
{
    KeyValues keys;
    // Letters run from C to V and start again at C for i = 20. With a count of 12 the last pair is
    // Drive11 with N: after the prefix.
    for (int i = 0; i < count; ++i)
        keys.emplace_back("Drive" + std::to_string(i), prefix + std::string(1, static_cast<char>('C' + i % 20)) + ":");
    return keys;
}

TYPED_TEST(StoreBehaviour, missingKeysAndSectionsReadEmpty)
{
    // The base class depends on the template parameter, so its members are found only through
    // this.
    SettingsStore& store = this->store();
    EXPECT_EQ(store.getSetting("Limits", "Reserve"), "");
    EXPECT_TRUE(store.getAllSettings("Limits").empty());
    store.deleteSection("Limits"); // nothing to delete: no effect, no failure
    store.saveSetting("Limits", "Reserve", "");
    // From here on the test uses the new reference.
    SettingsStore& reopened = this->reopen();
    EXPECT_EQ(reopened.getAllSettings("Limits"), (KeyValues{{"Reserve", ""}})) << "an empty value is still a key";
    EXPECT_EQ(reopened.getSetting("Limits", "MaxTime"), "");
}

TYPED_TEST(StoreBehaviour, sectionsListKeysInCreationOrder)
{
    // Twelve keys: a store that sorted names would put "Drive10" before "Drive2".
    const KeyValues keys = driveKeys(12);
    for (const auto& [key, value] : keys)
        this->store().saveSetting("GoodDrives", key, value);
    this->store().saveSetting("Triggers", "Trigger1", "2");
    // KeyValues compares element by element, so a wrong order fails just as a wrong value does.
    EXPECT_EQ(this->reopen().getAllSettings("GoodDrives"), keys);
    EXPECT_EQ(this->store().getAllSettings("Triggers"), (KeyValues{{"Trigger1", "2"}}));
}

TYPED_TEST(StoreBehaviour, rewrittenKeyKeepsItsPlace)
{
    SettingsStore& store = this->store();
    for (const char* key : {"Trigger1", "Trigger2", "Trigger3", "Trigger4"})
        store.saveSetting("Triggers", key, "0");
    // Rewritten in reverse order. A store that moved a changed key to the end would list 3, 4, 2,
    // 1.
    store.saveSetting("Triggers", "Trigger2", "3");
    store.saveSetting("Triggers", "Trigger1", "1");
    EXPECT_EQ(this->reopen().getAllSettings("Triggers"),
              (KeyValues{{"Trigger1", "1"}, {"Trigger2", "3"}, {"Trigger3", "0"}, {"Trigger4", "0"}}));
    EXPECT_EQ(this->store().getSetting("Triggers", "Trigger2"), "3");
}

TYPED_TEST(StoreBehaviour, deletedSectionIsRewrittenWithoutStaleKeys)
{
    SettingsStore& store = this->store();
    // Eleven keys, Drive0 to Drive10, so that the old list is longer than the one written after
    // the delete.
    for (const auto& [key, value] : driveKeys(11))
        store.saveSetting("GoodDrives", key, value);
    store.saveSetting("Limits", "Reserve", "25");
    store.deleteSection("GoodDrives");
    EXPECT_TRUE(this->reopen().getAllSettings("GoodDrives").empty());
    EXPECT_EQ(this->store().getSetting("GoodDrives", "Drive10"), "");

    // A shorter list written after the delete: only its keys, in its order.
    this->store().saveSetting("GoodDrives", "Drive0", "E:");
    this->store().saveSetting("GoodDrives", "Drive1", "C:");
    // Any of Drive2 to Drive10 left over from the first list would show up here.
    EXPECT_EQ(this->reopen().getAllSettings("GoodDrives"), (KeyValues{{"Drive0", "E:"}, {"Drive1", "C:"}}));
    EXPECT_EQ(this->store().getSetting("Limits", "Reserve"), "25") << "other sections are untouched";
}

TYPED_TEST(StoreBehaviour, namesAreCaseSensitive)
{
    SettingsStore& store = this->store();
    store.saveSetting("Limits", "Reserve", "25");
    // These entries differ from the first one only in case, once in the section and once in the
    // key. A store that folded case would overwrite the 25.
    store.saveSetting("limits", "Reserve", "30");
    store.saveSetting("Limits", "reserve", "40");
    SettingsStore& reopened = this->reopen();
    EXPECT_EQ(reopened.getSetting("Limits", "Reserve"), "25");
    EXPECT_EQ(reopened.getSetting("limits", "Reserve"), "30");
    EXPECT_EQ(reopened.getAllSettings("Limits"), (KeyValues{{"Reserve", "25"}, {"reserve", "40"}}));
    // Deletes the lower-case section only; the value read next belongs to the other one.
    reopened.deleteSection("limits");
    EXPECT_EQ(this->reopen().getSetting("Limits", "Reserve"), "25");
}

// Texts that a line-based file can get wrong, used as section, key and value.
const std::vector<std::string>& awkwardTexts()
{
    // Entries must differ from each other, because each becomes a key in one section and a section
    // name of its own. A duplicate would overwrite the earlier entry and fail the size check. An
    // entry equal to Keys or Values would add a stray key to that section.
    static const std::vector<std::string> texts = {
        "",
        " ",
        "  leading and trailing  ",
        "line\nbreak",
        "crlf\r\n",
        "\r",
        "tab\there",
        "a=b",
        "=",
        "==x==",
        "[Section]",
        "[",
        "]",
        "x]y",
        ";not a comment",
        "#not a comment",
        "\\",
        "\\n",
        "ends with \\",
        "\\x41",
        std::string("nul\0inside", 10),
        std::string(1, '\0'),
        "\x01\x1f\x7f",
        "\xff\xfe non-UTF-8",
        "\xc3",              // a cut-off sequence
        "\xc0\xaf",          // an overlong "/"
        "\xed\xa0\x80",      // a surrogate
        "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x8e\x99", // valid UTF-8
        "C:\\Veldoran Log Data\\960612143005 .wav",
        std::string(5000, 'v'),
    };
    return texts;
}

TYPED_TEST(StoreBehaviour, awkwardTextsRoundTripByteForByte)
{
    const auto& texts = awkwardTexts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Each text is used as a value, a key and a section name in turn, with its index as the
        // counterpart, so a mix-up between two texts shows as a wrong number.
        this->store().saveSetting("Values", "key" + std::to_string(i), texts[i]);
        this->store().saveSetting("Keys", texts[i], std::to_string(i));
        this->store().saveSetting(texts[i], "k", std::to_string(i));
    }
    SettingsStore& reopened = this->reopen();
    const KeyValues keys = reopened.getAllSettings("Keys");
    // Stops on a wrong count, because the loop below indexes keys by the position of the text.
    ASSERT_EQ(keys.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Names the text by index, as many of them cannot be printed legibly.
        SCOPED_TRACE("text " + std::to_string(i));
        EXPECT_EQ(reopened.getSetting("Values", "key" + std::to_string(i)), texts[i]);
        // Position i must hold text i, which checks creation order along with the bytes, even for
        // the empty key.
        EXPECT_EQ(keys[i].first, texts[i]);
        EXPECT_EQ(reopened.getSetting(texts[i], "k"), std::to_string(i));
    }
}

TYPED_TEST(StoreBehaviour, randomBytesRoundTrip)
{
    std::mt19937 random(20240611);
    const auto randomText = [&] {
        // Lengths run from 0 to 23, so empty values occur too, and each byte may take any of the
        // 256 values.
        std::string text(random() % 24, '\0');
        for (char& c : text)
            c = static_cast<char>(random() % 256);
        return text;
    };
    struct Item {
        std::string section, key, value;
    };
    std::vector<Item> items;
    for (int i = 0; i < 300; ++i) {
        // A counter in section and key keeps every item distinct.
        items.push_back({randomText() + std::to_string(i), randomText() + "#" + std::to_string(i), randomText()});
        this->store().saveSetting(items.back().section, items.back().key, items.back().value);
    }
    SettingsStore& reopened = this->reopen();
    // Each section was given one key, so comparing the full list also shows that nothing leaked in
    // from another item.
    for (const Item& item : items)
        EXPECT_EQ(reopened.getAllSettings(item.section), (KeyValues{{item.key, item.value}}));
}

TEST(MemorySettingsStore, countsEveryChangeAskedFor)
{
    settings::MemorySettingsStore store;
    store.getSetting("Limits", "Reserve");
    store.getAllSettings("Limits");
    EXPECT_EQ(store.writes(), 0);
    store.saveSetting("Limits", "Reserve", "10");
    store.saveSetting("Limits", "Reserve", "10");
    store.deleteSection("Missing");
    // The two reads count nothing. Saving an unchanged value and deleting a section that does not
    // exist both count, which gives 2 + 1 = 3.
    EXPECT_EQ(store.writes(), 3);
}

} // namespace
