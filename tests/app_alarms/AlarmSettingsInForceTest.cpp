// [Alarms] of the real program's Veldoran.ini: values refused with one line
// each while recording goes on, and changes put into force while it runs,
// without a restart.

#include "tests/app_alarms/AlarmWatch.h"

#include <QElapsedTimer>

#include <fstream>

namespace {

using namespace alarmtest;
using apptest::RunningProgram;

class AlarmSettings : public AlarmProgramTest {};

// Values of [Alarms] that mean nothing, a command that cannot be run and a
// URL that is no web address: one warning line each, which names the key and
// the value as the file holds it, and recording goes on untouched. The file
// saved again with the same values says nothing again; new values refused are
// one line each more. A hostile command text is never run through a shell.
TEST_F(AlarmSettings, refusedValuesAreSaidOnceAndRecordingGoesOn)
{
    RunningProgram program(path("home"), path("c"));
    const fs::path marker = path("marker");
    const fs::path notExecutable = path("alarm.sh");
    std::ofstream(notExecutable) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
    struct Stage {
        const char* name;
        std::string ini;
        std::vector<std::string> said; // the lines' beginnings, each once in all
    };
    const Stage stages[] = {
        {"at the start",
         "[Alarms]\nLevel=loud\nSeconds=0\nMinHours=-5\nCommand=/nonexistent/veldoran-alarm\nUrl=ftp://example.org/x\n",
         {"[Alarms] Level=loud", "[Alarms] Seconds=0", "[Alarms] MinHours=-5",
          "[Alarms] Command=/nonexistent/veldoran-alarm is not used: missing",
          "Alarm webhook: [Alarms] Url=ftp://example.org/x is not used"}},
        {"saved again, another section changed",
         "[Limits]\nMaxTime=60\n[Alarms]\nLevel=loud\nSeconds=0\nMinHours=-5\nCommand=/nonexistent/veldoran-alarm\n"
         "Url=ftp://example.org/x\n",
         {}},
        {"new values refused",
         "[Alarms]\nLevel=+3\nSeconds=0\nMinHours=-5\nCommand=" + notExecutable.string() +
             "\nUrl=javascript:alert(1)\n",
         {"[Alarms] Level=+3", "[Alarms] Command=" + notExecutable.string() + " is not used: not executable",
          "Alarm webhook: [Alarms] Url=javascript:alert(1) is not used"}},
        {"a command line for a shell",
         "[Alarms]\nSeconds=86400\nCommand=/bin/sh -c 'touch " + marker.string() + "'; touch " + marker.string() + "\n",
         {"[Alarms] Command=/bin/sh -c 'touch "}},
    };
    std::vector<std::string> said;
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.name);
        program.writeSettings(stage.ini);
        if (!program.running()) {
            ASSERT_EQ(program.start(), "");
            ASSERT_TRUE(program.waitUntil([&] { return program.recordingLogs().size() == 1; }, 10000))
                << program.debugText();
        }
        said.insert(said.end(), stage.said.begin(), stage.said.end());
        // Every line said by now, each once; the next stage's file comes
        // after this one has been read.
        program.waitUntil([&] { return !stage.said.empty() && !program.debugLines(stage.said.back()).empty(); }, 3000);
        program.pause(1000);
        for (const std::string& line : said)
            EXPECT_EQ(program.debugLines(line).size(), 1u) << line << "\n" << program.debugText();
        EXPECT_TRUE(program.logGrows(3000)) << program.debugText();
        EXPECT_EQ(program.recordingLogs().size(), 1u);
    }
    EXPECT_EQ(program.debugLines("[Alarms] Url=").size(), 2u) << program.debugText();
    EXPECT_EQ(program.status().value("Recording"), true);
    EXPECT_EQ(program.status().value("Alarms").toStringList(), QStringList());
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(program.terminate());
}

// [Alarms] changed while the program runs is in force within a second or two,
// without SIGHUP, whether the file is written in place or replaced by a rename
// (as the options dialog saves it), or made after a first start that found
// none: on the silent input, silence is raised once Seconds drops to one
// second, and nothing else changes.
TEST_F(AlarmSettings, changedAlarmSettingsTakeEffectWithoutARestart)
{
    struct Save {
        const char* name;
        const char* folder;
        bool byRename;
        bool fileAtStart;
    };
    const Save saves[] = {{"written in place", "inplace", false, true},
                          {"replaced by a rename", "rename", true, true},
                          {"written after a first start without it", "first", false, false}};
    for (const Save& save : saves) {
        SCOPED_TRACE(save.name);
        const fs::path root = path(std::string("home-") + save.folder);
        RunningProgram program(root, path(std::string("c-") + save.folder));
        if (save.fileAtStart)
            program.writeSettings("[Alarms]\nSeconds=86400\nMinHours=0\n");
        ASSERT_EQ(program.start(), "");
        ASSERT_TRUE(program.waitUntil([&] { return program.recordingLogs().size() == 1; }, 10000))
            << program.debugText();
        program.pause(2500);
        EXPECT_EQ(changesSaid(program), std::vector<std::string>{});

        const fs::path ini = root / "config/Veldoran/Veldoran.ini";
        ASSERT_TRUE(fs::exists(ini)); // the program's own, at a first start
        const std::string text = "[Alarms]\nSeconds=1\nMinHours=0\n";
        QElapsedTimer since;
        if (save.byRename) {
            std::ofstream(root / "config/Veldoran/Veldoran.ini.new") << text;
            fs::rename(root / "config/Veldoran/Veldoran.ini.new", ini);
        } else if (save.fileAtStart) {
            std::ofstream(ini) << text;
        } else {
            std::ofstream(ini, std::ios::app) << text; // beside what the program wrote
        }
        since.start();
        ASSERT_TRUE(program.waitUntil([&] { return !changesSaid(program).empty(); }, 5000)) << program.debugText();
        std::printf("%s: silence raised %.2f s after Seconds=1 was saved\n", save.name,
                    double(since.elapsed()) / 1000);
        program.pause(1500);
        EXPECT_EQ(changesSaid(program), std::vector<std::string>{"silence raised"}) << program.debugText();
        EXPECT_EQ(program.status().value("Alarms").toStringList(), QStringList{"silence"});
        EXPECT_TRUE(program.terminate());
    }
}

} // namespace
