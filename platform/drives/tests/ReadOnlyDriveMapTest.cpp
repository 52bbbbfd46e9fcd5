// A drive map read by a tool beside the program (MappedDriveService::Access::ReadOnly):
// whatever the map is, it is never written, made, moved aside nor given a
// letter; what it maps still counts.

#include "platform/debug/DebugOutput.h"
#include "platform/drives/MappedDriveService.h"
#include "platform/drives/tests/DriveTestHome.h"

#include <optional>

namespace {

namespace fs = std::filesystem;
using drives::MappedDriveService;

class ReadOnlyDriveMap : public drivetest::PrivateHome {};

TEST_F(ReadOnlyDriveMap, mapIsNeverWrittenAndWhatItMapsCounts)
{
    struct Case {
        const char* name;
        std::optional<std::string> map; // nullopt: no map file
        const char* cFolder;            // "home", "logs" or "" (no C:)
        const char* warning;            // part of the one warning line; empty: no line
    };
    const std::vector<Case> cases = {
        {"no map", std::nullopt, "", "cannot be read (it is missing); it is left as it is and no drive is known"},
        {"garbage", std::string("\x89PNG\r\n\x1a\n", 8), "", "cannot be read (line 1: not a \"letter=folder\" line)"},
        {"no C: line", "D=$LOGS\n", "home", "has no C: line; C: is the home folder"},
        {"a good map", "C=$LOGS\n", "logs", ""},
    };
    const fs::path logs = folder("logs");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(mapPath().parent_path());
        std::string text;
        if (c.map) {
            text = *c.map;
            for (std::size_t at; (at = text.find("$LOGS")) != std::string::npos;)
                text.replace(at, 5, logs.string());
            writeMap(text);
        }

        debug::ScopedCapture debug;
        MappedDriveService service(mapPath().string(), MappedDriveService::Access::ReadOnly);
        EXPECT_EQ(service.mapFolder(folder("another")), std::nullopt);
        EXPECT_TRUE(service.mapNewVolumes().empty());

        const std::string c_ = c.cFolder;
        EXPECT_EQ(service.nativePath("C:"), c_ == "home"   ? std::optional<fs::path>(home())
                                            : c_ == "logs" ? std::optional<fs::path>(logs)
                                                           : std::nullopt);
        if (c.map) {
            EXPECT_EQ(drivetest::readFile(mapPath()), text) << "the map is byte for byte as it was";
        } else {
            EXPECT_FALSE(fs::exists(mapPath())) << "no map is made";
        }
        EXPECT_FALSE(fs::exists(mapPath().string() + ".bad"));

        const std::vector<std::string> warnings = debug.warnings();
        if (*c.warning) {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
        } else {
            EXPECT_TRUE(warnings.empty()) << warnings[0];
        }
    }
}

} // namespace
