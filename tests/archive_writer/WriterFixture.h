#pragma once
// What the index writer's tests share: a folder of their own with a drive's
// log folder and the index's file in it, logs made by sox (an independent
// writer of WAVE files), commands' output, and the index as a reader sees it.

#include "archive/ArchiveIndex.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace writertest {

// Standard output of a shell command (its standard error too).
inline std::string commandOutput(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, got);
        ::pclose(pipe);
    }
    return output;
}

inline std::string quoted(const std::string& text) { return "'" + text + "'"; }

// A WAVE file of `seconds` of sox's `synth` (e.g. "sine 997", "whitenoise")
// at `volume` of full scale; undithered, so that the samples are sox's own.
inline void makeAudio(const std::string& path, double seconds, int rate, int channels, int bits,
                      const std::string& synth = "sine 997", double volume = 0.1)
{
    const std::string command = "sox -D -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b "
                                + std::to_string(bits) + " -e signed-integer " + quoted(path) + " synth "
                                + std::to_string(seconds) + " " + synth + " vol " + std::to_string(volume);
    const std::string output = commandOutput(command);
    ASSERT_TRUE(std::filesystem::exists(path)) << command << "\n" << output;
}

inline std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class WriterTest : public ::testing::Test {
protected:
    testsupport::TempFolder folder{"archive-writer"};
    const std::string logFolder = folder / "Veldoran Log Data";
    const std::string databasePath = folder / "index/archive.db";

    void SetUp() override { std::filesystem::create_directories(logFolder); }

    std::string logPath(const std::string& name) const { return logFolder + "/" + name; }

    std::vector<archive::IndexedLog> presentLogs() const
    {
        archive::ArchiveIndex index(databasePath, archive::ArchiveIndex::Mode::Read);
        EXPECT_TRUE(index.isOpen()) << index.problem();
        return index.presentLogs();
    }
    std::optional<archive::IndexedLog> logAt(const std::string& path) const
    {
        archive::ArchiveIndex index(databasePath, archive::ArchiveIndex::Mode::Read);
        EXPECT_TRUE(index.isOpen()) << index.problem();
        return index.logAtPath(path);
    }
    std::optional<archive::IndexedLog> logById(std::int64_t id) const
    {
        archive::ArchiveIndex index(databasePath, archive::ArchiveIndex::Mode::Read);
        return index.log(id);
    }
    std::vector<archive::MinuteLevels> minutesOf(std::int64_t id) const
    {
        archive::ArchiveIndex index(databasePath, archive::ArchiveIndex::Mode::Read);
        return index.minutes(id);
    }
    // "kind log detail" of every event, in order.
    std::vector<std::string> eventLines() const
    {
        archive::ArchiveIndex index(databasePath, archive::ArchiveIndex::Mode::Read);
        std::vector<std::string> lines;
        for (const archive::ArchiveEvent& event : index.eventsBetween(std::numeric_limits<std::int64_t>::min(),
                                                                      std::numeric_limits<std::int64_t>::max())) {
            std::string line = event.kind + " " + std::filesystem::path(event.log).filename().string();
            if (!event.detail.empty())
                line += " (" + event.detail + ")";
            if (event.frames != 0)
                line += " " + std::to_string(event.frames) + " frames";
            lines.push_back(line);
        }
        return lines;
    }
};

} // namespace writertest
