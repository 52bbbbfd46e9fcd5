// The real program while its wall clock is set back an hour and forward again
// (by hand, or by a time service that finds it wrong), with libfaketime
// preloaded into it: the system's own clock is never touched, and the
// monotonic clock, which the program measures lengths and runs its timers on,
// is left true. Each move is one warning line, and every finished log is named
// by its real start and real length, so no name ends before it starts.

#include "tests/support/running/RunningProgram.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using apptest::RunningProgram;

// Debian's libfaketime (package libfaketime, brought by faketime).
const char* const kFaketimeLibraries[] = {
    "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
    "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
    "/usr/lib/faketime/libfaketime.so.1",
};

std::string faketimeLibrary()
{
    for (const char* library : kFaketimeLibraries)
        if (fs::exists(library))
            return library;
    return {};
}

// The offset of the faked wall clock from the real one, as libfaketime reads
// it from its file ("+0", "-3600"); written whole, then moved into place, so
// the program never reads half a line.
void setOffset(const fs::path& file, const std::string& offset)
{
    const fs::path next = file.string() + ".new";
    std::ofstream(next) << offset << '\n';
    fs::rename(next, file);
}

TEST(MovedWallClock, setBackAnHourAndForwardIsSaidAndNamesKeepTheirRealLength)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
    const std::string library = faketimeLibrary();
    if (library.empty())
        GTEST_SKIP() << "libfaketime is not installed (Debian package faketime): the clock cannot be moved";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    const fs::path offset = root / "faketime.rc";
    setOffset(offset, "+0");

    RunningProgram program(root / "home", root / "c");
    // MaxTime 1: a length measured on the wall clock would roll a log over as
    // soon as the clock went an hour forward.
    program.writeSettings("[Limits]\nMaxTime=1\n");
    QProcessEnvironment& env = program.environment();
    env.insert("LD_PRELOAD", QString::fromStdString(library));
    // A program built with the address sanitizer wants its runtime first of
    // all libraries; libfaketime does not touch what the sanitizer watches.
    const QString asan = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS", (asan.isEmpty() ? "" : asan + ":") + "verify_asan_link_order=0");
    env.insert("FAKETIME_TIMESTAMP_FILE", QString::fromStdString(offset.string()));
    env.insert("FAKETIME_NO_CACHE", "1");
    env.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
    // The files' times stay the file system's, which the catalogue reads.
    env.insert("NO_FAKE_STAT", "1");
    ASSERT_EQ(program.start(), "");
    ASSERT_TRUE(program.waitUntil([&] { return program.recordingLogs().size() == 1; }, 10000)) << program.debugText();
    const std::string first = program.recordingLogs().at(0);
    program.pause(1500);

    // Back an hour while the first log records; it is stopped and the next
    // one started on the clock as it is now.
    setOffset(offset, "-3600");
    EXPECT_TRUE(program.waitUntil([&] { return !program.debugLines("The wall clock moved by -3600 s").empty(); },
                                  3000))
        << program.debugText();
    ASSERT_TRUE(program.execute("STOPRECORD"));
    ASSERT_TRUE(program.waitUntil([&] { return program.status().value("Recording") == false; }, 5000));
    ASSERT_TRUE(program.execute("STARTRECORD"));
    ASSERT_TRUE(program.waitUntil([&] { return program.recordingLogs().size() == 1; }, 5000)) << program.debugText();
    const std::string second = program.recordingLogs().at(0);
    // Named by the clock set back: an hour, less the few seconds since, before the first.
    const std::int64_t back = apptest::stampSeconds(first) - apptest::stampSeconds(second);
    EXPECT_GE(back, 3600 - 10) << first << " then " << second;
    EXPECT_LE(back, 3600) << first << " then " << second;
    program.pause(1500);

    // Forward an hour while the second records; it ends at the program's end.
    setOffset(offset, "+0");
    EXPECT_TRUE(program.waitUntil([&] { return !program.debugLines("The wall clock moved by +3600 s").empty(); },
                                  3000))
        << program.debugText();
    program.pause(1500);
    EXPECT_EQ(program.status().value("Recording"), true);
    EXPECT_TRUE(program.terminate()) << program.output();

    // Two logs, each a few seconds long by its name, whatever the clock did.
    const std::vector<std::string> names = program.logs();
    ASSERT_EQ(names.size(), 2u) << program.debugText();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::int64_t length = apptest::namedLength(name);
        EXPECT_GE(length, 1);
        EXPECT_LE(length, 15);
    }
    EXPECT_EQ(program.debugLines("The wall clock moved by").size(), 2u) << program.debugText();
}

} // namespace
