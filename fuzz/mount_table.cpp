// The mount table reader: every entry it reads, written back in mountinfo's
// own form (octal escapes for blanks), reads back the same; the entry found
// to hold a folder does hold it.

#include "fuzz/FuzzCheck.h"
#include "platform/drives/MountTable.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

using namespace drives::mounts;

namespace {

// mountinfo's escape: every byte the kernel's field split would cut at, and the backslash.
std::string encodeOctal(const std::string& field)
{
    std::string out;
    for (const char c : field) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\\') {
            char code[5];
            std::snprintf(code, sizeof code, "\\%03o", static_cast<unsigned char>(c));
            out += code;
        } else
            out += c;
    }
    return out;
}

std::string mountInfoLine(const Mount& m)
{
    std::string options;
    for (std::size_t k = 0; k < m.options.size(); ++k)
        options += (k ? "," : "") + m.options[k];
    return "1 2 " + std::to_string(m.major) + ":" + std::to_string(m.minor) + " " + encodeOctal(m.root) + " "
           + encodeOctal(m.mountPoint) + " " + options + " - " + encodeOctal(m.fsType) + " " + encodeOctal(m.source)
           + " rw\n";
}

bool same(const Mount& a, const Mount& b)
{
    return a.major == b.major && a.minor == b.minor && a.root == b.root && a.mountPoint == b.mountPoint
           && a.options == b.options && a.fsType == b.fsType && a.source == b.source;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<Mount> table = parseMountInfo(text);

    std::string written;
    for (const Mount& m : table) {
        FUZZ_CHECK(!m.options.empty());
        written += mountInfoLine(m);
        (void)classify(m.fsType);
    }
    const std::vector<Mount> again = parseMountInfo(written);
    FUZZ_CHECK(again.size() == table.size());
    for (std::size_t k = 0; k < table.size(); ++k)
        FUZZ_CHECK(same(table[k], again[k]));

    // Each mount point, and a folder below it, is held by an entry that holds it.
    for (const Mount& m : table) {
        if (m.mountPoint.empty() || m.mountPoint.front() != '/')
            continue;
        for (const std::filesystem::path& folder : {std::filesystem::path(m.mountPoint),
                                                   std::filesystem::path(m.mountPoint) / "logs"}) {
            const Mount* holder = mountHolding(table, folder, m.major, m.minor);
            FUZZ_CHECK(holder && isWithin(folder, holder->mountPoint));
        }
    }
    return 0;
}
