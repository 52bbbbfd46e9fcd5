// The settings file's text: whatever parses writes back to a text that parses
// to the same sections, keys and values and writes back the same again; a key
// and value set from the input (any bytes) read back exactly after a write.

#include "fuzz/FuzzCheck.h"
#include "platform/settings/IniFormat.h"

#include <cstdint>
#include <string>
#include <string_view>

using namespace settings::ini;

namespace {

bool sameEntries(Document& a, Document& b)
{
    if (a.sections.size() != b.sections.size())
        return false;
    for (std::size_t s = 0; s < a.sections.size(); ++s) {
        Section& x = a.sections[s];
        Section& y = b.sections[s];
        if (x.name != y.name || x.keys != y.keys)
            return false;
        for (const std::string& key : x.keys) {
            const Line* lx = Document::findEntry(x, key);
            const Line* ly = Document::findEntry(y, key);
            if (!lx || !ly || lx->value != ly->value)
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (std::optional<Document> first = parse(input)) {
        const std::string written = serialize(*first);
        std::optional<Document> again = parse(written);
        FUZZ_CHECK(again);
        FUZZ_CHECK(sameEntries(*first, *again));
        FUZZ_CHECK(serialize(*again) == written);
    }

    // The input as a key and a value (split at its first NUL), set and read back.
    const std::size_t split = input.find('\0');
    const std::string key(input.substr(0, split));
    const std::string value(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));
    Document document;
    Document::set(document.add("Fuzz " + key), key, value);
    std::optional<Document> read = parse(serialize(document));
    FUZZ_CHECK(read);
    Section* section = read->find("Fuzz " + key);
    FUZZ_CHECK(section);
    const Line* entry = Document::findEntry(*section, key);
    FUZZ_CHECK(entry && entry->value == value);
    return 0;
}
