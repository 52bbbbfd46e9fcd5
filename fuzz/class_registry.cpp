// The class registry file: whatever parses writes back to a text that parses
// to the same keys and values (so writes back the same text again).

#include "fuzz/FuzzCheck.h"
#include "platform/automation/ClassRegistry.h"

#include <cstdint>
#include <string>
#include <string_view>

using automation::RegistryTree;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<RegistryTree> tree = RegistryTree::parse(text);
    if (!tree)
        return 0;
    const std::string written = tree->serialize();
    const std::optional<RegistryTree> again = RegistryTree::parse(written);
    FUZZ_CHECK(again);
    FUZZ_CHECK(again->serialize() == written);
    // Every key listed under the root exists, by any spelling of its case.
    for (const std::string& name : tree->subkeys({}))
        FUZZ_CHECK(again->keyExists(name));
    return 0;
}
