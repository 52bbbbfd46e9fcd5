// The drive map file: a drive path resolves inside its drive's folder or not
// at all, and a map written back with a letter added reads back with every
// letter it had standing for the same folder.
//
// The input is the map's text, then after a NUL byte drive paths, one a line.

#include "fuzz/FuzzCheck.h"
#include "platform/drives/MappedDriveService.h"
#include "platform/drives/MountTable.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace fs = std::filesystem;
using drives::MappedDriveService;

namespace {

void writeFile(const std::string& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (fuzzcheck::quietDebugChannel(), true);
    (void)quiet;
    static const std::string mapPath = fuzzcheck::scratchFolder() + "/drives.ini";
    static const fs::path newFolder = [] {
        const fs::path folder = fs::path(fuzzcheck::scratchFolder()) / "new volume";
        fs::create_directories(folder);
        return folder;
    }();

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    writeFile(mapPath, input.substr(0, split));
    MappedDriveService service(mapPath);
    const std::vector<std::string> roots = service.logicalDrives();

    std::string_view paths = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    while (!paths.empty()) {
        const std::size_t end = paths.find('\n');
        const std::string drivePath(paths.substr(0, end));
        paths.remove_prefix(end == std::string_view::npos ? paths.size() : end + 1);
        const std::optional<fs::path> native = service.nativePath(drivePath);
        if (!native)
            continue;
        const std::optional<fs::path> folder = service.nativePath(drivePath.substr(0, 2));
        FUZZ_CHECK(folder);
        FUZZ_CHECK(drives::mounts::isWithin(native->lexically_normal(), folder->lexically_normal()));
    }

    // Written back with one more letter, the map still gives each letter its folder.
    const std::optional<std::string> added = service.mapFolder(newFolder);
    MappedDriveService reread(mapPath);
    for (const std::string& root : roots)
        FUZZ_CHECK(reread.nativePath(root) == service.nativePath(root));
    if (added)
        FUZZ_CHECK(reread.nativePath(*added) == fs::canonical(newFolder));
    return 0;
}
