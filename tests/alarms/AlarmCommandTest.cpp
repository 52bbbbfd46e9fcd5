// The alarm command run for real: shell scripts in a private folder, started
// by the channel as the logger would start them, seen through what they write
// and the warning lines of the debug channel.

#include "alarms/AlarmCommand.h"
#include "platform/debug/DebugOutput.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ShellQuote.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestNames.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using alarms::AlarmChange;
using alarms::AlarmCommand;
using alarms::AlarmKind;
using testsupport::shellQuote;

// A file that does not exist yet reads as empty text, so the waiting functions can poll for it
// without checking first.
std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Empty text gives no lines, and a last line without its newline still counts as one.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Whether `pid` is a process that runs: neither gone nor a zombie that
// nobody has reaped yet (a container's first process may never reap one).
bool running(pid_t pid)
{
    // The state letter follows the command name, which stands in brackets and may itself hold
    // spaces or brackets, hence the search for the last ")". In "123 (sleep) S" that is index 10
    // and the state is at 12. A process that is gone has no stat file, so the text is empty and
    // the answer is false.
    const std::string stat = contentOf("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t name = stat.rfind(')');
    return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] != 'Z';
}

// Only the number and the text vary between tests; the expected warnings and variables rely on the
// other values staying as they are here.
AlarmChange changeOf(std::uint64_t sequence,
                     const std::string& text = "the input has stayed at or below -60.0 dBFS for 30 s")
{
    AlarmChange change;
    change.kind = AlarmKind::Silence;
    change.raised = true;
    change.text = text;
    change.log = "/srv/logs/Veldoran Log Data/270102143000 .wav";
    change.drive = "D:";
    change.figures = {{"peak_dbfs", -72.1}, {"silent_seconds", 31}, {"frames_lost", 0}, {"seconds_available", 98765}};
    change.unixMs = 1798900205123; // 2027-01-02T14:30:05.123Z
    change.sequence = sequence;
    return change;
}

class AlarmCommandTest : public ::testing::Test {
protected:
    // An executable shell script of `body` in the test's folder.
    std::string script(const std::string& name, const std::string& body)
    {
        const std::string path = folder / name;
        // The temporary stream is closed at the end of this statement. A script still open for
        // writing could not be executed: Linux refuses it as a busy text file.
        std::ofstream(path) << "#!/bin/sh\n" << body;
        ::chmod(path.c_str(), 0755);
        return path;
    }
    // Quoted for use inside a script's text; the C++ side uses the plain path.
    std::string at(const std::string& name) const { return shellQuote(folder / name); }
    bool exists(const std::string& name) const { return std::filesystem::exists(folder / name); }
    // Waits until the script has written `lines` lines to `name`.
    std::vector<std::string> waitForLines(const std::string& name, std::size_t lines, int timeoutMs = 10000)
    {
        // The result of the wait is not checked. On a timeout the lines written so far are
        // returned, so the caller's comparison fails and shows them.
        testsupport::runUntil([&] { return linesOf(contentOf(folder / name)).size() >= lines; }, timeoutMs);
        return linesOf(contentOf(folder / name));
    }
    bool waitForWarnings(std::size_t count, int timeoutMs = 10000)
    {
        return testsupport::runUntil([&] { return capture.warnings().size() >= count; }, timeoutMs);
    }

    testsupport::TempFolder folder{"alarm-command"};
    debug::ScopedCapture capture;
};

TEST_F(AlarmCommandTest, ScriptSeesTheChangeAsArgumentsAndEnvironmentWithNoShellBetween)
{
    // Hostile text and a hostile file name: a shell reading either would make
    // the file "pwned".
    const std::string text = "it said \"stop\"; 'quoted' $(touch " + (folder / "pwned") + ") `id`  two  spaces";
    // A descriptor of the logger's that an exec would keep open.
    const int held = ::open((folder / "held").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(held, 0);
    // The script's own name holds shell syntax too, so the path is put to the same test as the
    // text. A descriptor that is not open gives readlink nothing to print, which the script turns
    // into "none". The arguments are written under another name and renamed last, so once
    // "arguments" exists the other two files are complete.
    const std::string path = script("alarm mail; $(touch pwned) `id`",
                                    "dir=" + shellQuote(folder.path()) + "\nheld=" + std::to_string(held) + R"(
printf '%s\n' "$0" "$#" "$1" "$2" "$3" > "$dir/arguments.part"
in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1); kept=$(readlink /proc/$$/fd/$held)
printf '%s\n' "$in" "$out" "${kept:-none}" > "$dir/standard"
tr '\0' '\n' < /proc/$$/environ > "$dir/environment"
mv "$dir/arguments.part" "$dir/arguments"
)");
    ::setenv("NOTIFY_SOCKET", "/run/systemd/notify", 1);
    ::setenv("WATCHDOG_PID", "1234", 1);
    ::setenv("WATCHDOG_USEC", "30000000", 1);
    ::setenv("VELDORAN_ALARM", "stale", 1);
    ::setenv("ALARM_TEST_KEPT", "kept as it was", 1);

    AlarmCommand command;
    command.setProgram(path);
    command.deliver(changeOf(7, text));
    // The held file and the variables must stay in place until the script has looked at them, so
    // both are cleaned up only after this wait.
    ASSERT_TRUE(testsupport::runUntil([&] { return exists("arguments"); }));
    ::close(held);
    for (const char* name : {"NOTIFY_SOCKET", "WATCHDOG_PID", "WATCHDOG_USEC", "VELDORAN_ALARM", "ALARM_TEST_KEPT"})
        ::unsetenv(name);

    // The five lines are $0, the argument count and the three arguments. The text comes back with
    // its quotes and double spaces intact, as one argument.
    EXPECT_EQ(linesOf(contentOf(folder / "arguments")),
              (std::vector<std::string>{path, "3", "raised", "silence", text}));
    // Each of the change's variables once, with the change's value (not the
    // stale one the logger had); the service manager's ones not at all.
    const std::vector<std::string> expected = {
        "VELDORAN_ALARM=silence",
        "VELDORAN_DRIVE=D:",
        "VELDORAN_FRAMES_LOST=0",
        "VELDORAN_LOG=/srv/logs/Veldoran Log Data/270102143000 .wav",
        "VELDORAN_PEAK_DBFS=-72.1",
        "VELDORAN_SECONDS_AVAILABLE=98765",
        "VELDORAN_SEQUENCE=7",
        "VELDORAN_SILENT_SECONDS=31",
        "VELDORAN_STATE=raised",
        "VELDORAN_TEXT=" + text,
        "VELDORAN_TIME=2027-01-02T14:30:05.123Z",
    };
    // Lines are matched by name and not by value, so a stale or repeated VELDORAN_ALARM would be
    // collected as an extra line and break the comparison.
    const auto nameOf = [](const std::string& variable) { return variable.substr(0, variable.find('=')); };
    std::vector<std::string> alarmVariables;
    bool keptOwn = false;
    for (const std::string& line : linesOf(contentOf(folder / "environment"))) {
        const std::string name = nameOf(line);
        if (std::any_of(expected.begin(), expected.end(), [&](const std::string& e) { return nameOf(e) == name; }))
            alarmVariables.push_back(line);
        EXPECT_TRUE(name != "NOTIFY_SOCKET" && name != "WATCHDOG_PID" && name != "WATCHDOG_USEC") << line;
        keptOwn = keptOwn || line == "ALARM_TEST_KEPT=kept as it was";
    }
    // The order of an environment means nothing, so it is sorted to match the expected list, which
    // is already in alphabetical order.
    std::sort(alarmVariables.begin(), alarmVariables.end());
    EXPECT_EQ(alarmVariables, expected);
    EXPECT_TRUE(keptOwn);
    EXPECT_EQ(linesOf(contentOf(folder / "standard")), (std::vector<std::string>{"/dev/null", "/dev/null", "none"}))
        << "standard input, standard output, the logger's open file";
    EXPECT_FALSE(exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned")); // where the file name's own would make it
    EXPECT_TRUE(capture.warnings().empty());
}

TEST_F(AlarmCommandTest, ChangesRunOneAtATimeInTheirOrder)
{
    // Each run is slow enough that a second one started beside it would
    // write between its two lines.
    const std::string path =
        script("record", "echo \"start $VELDORAN_SEQUENCE $2\" >> " + at("runs") +
                             "\nsleep 0.2\necho \"end $VELDORAN_SEQUENCE\" >> " + at("runs") + "\n");
    AlarmCommand command;
    command.setProgram(path);
    for (std::uint64_t sequence = 1; sequence <= 4; ++sequence) {
        AlarmChange change = changeOf(sequence);
        // Odd numbers raise and even ones clear, so the order is tested across both kinds of
        // change.
        change.raised = sequence % 2 == 1;
        command.deliver(change);
    }
    // Four runs of two lines each. Had two runs overlapped, "start 2 silence" would stand before
    // "end 1".
    EXPECT_EQ(waitForLines("runs", 8),
              (std::vector<std::string>{"start 1 silence", "end 1", "start 2 silence", "end 2", "start 3 silence",
                                        "end 3", "start 4 silence", "end 4"}));
}

TEST_F(AlarmCommandTest, ChangesBeyondAHundredWaitingDropTheOldestWaitingOneWithAWarning)
{
    // Only change 1 sleeps, which keeps it running while the others are delivered; the rest are
    // quick so that a hundred runs end in reasonable time.
    const std::string path = script(
        "record", "[ \"$VELDORAN_SEQUENCE\" = 1 ] && sleep 0.3\necho \"$VELDORAN_SEQUENCE\" >> " + at("runs") + "\n");
    AlarmCommand command;
    command.setProgram(path);
    // Change 1 runs at once; 2 to 101 fill the queue; 102 drops 2.
    for (std::uint64_t sequence = 1; sequence <= 102; ++sequence)
        command.deliver(changeOf(sequence));
    // What is left is change 1 and changes 3 to 102, which makes 101 lines.
    std::vector<std::string> expected = {"1"};
    for (int sequence = 3; sequence <= 102; ++sequence)
        expected.push_back(std::to_string(sequence));
    // The wait is three times the usual one because the 101 scripts run one after another.
    EXPECT_EQ(waitForLines("runs", expected.size(), 30000), expected);
    EXPECT_EQ(capture.warnings(), (std::vector<std::string>{"Alarm command " + path +
                                                            ": 100 changes wait already; change 2 (silence raised) "
                                                            "is dropped without being run\n"}));
}

TEST_F(AlarmCommandTest, CommandStillRunningAfterTheTimeLimitIsKilledWithItsChildren)
{
    // A script that starts a child of its own and waits for it, as a mail
    // sent to a server that does not answer would.
    const std::string path = script("hang", "if [ \"$3\" = hang ]; then\n  sleep 60 &\n  echo $! > " + at("child") +
                                                "\n  wait\nfi\necho \"$3\" >> " + at("runs") + "\n");
    // A limit of one second keeps the test short. The script hangs only when its third argument,
    // the change's text, is "hang"; it then records its child's process number and waits for a
    // sleep of 60 s.
    AlarmCommand command(std::chrono::seconds(1));
    command.setProgram(path);
    command.deliver(changeOf(1, "hang"));
    command.deliver(changeOf(2, "after"));

    // The hung run is killed before its last echo, so the only line comes from the second change,
    // which also shows that the queue moves on after a kill.
    EXPECT_EQ(waitForLines("runs", 1), std::vector<std::string>{"after"});
    EXPECT_EQ(capture.warnings(),
              (std::vector<std::string>{"Alarm command " + path +
                                        " for silence raised (change 1) "
                                        "still ran after 1 s and was killed with its process group\n"}));
    // A missing or empty file gives 0 here, which the assertion stops before it is taken for a
    // process.
    const pid_t child = std::atoi(contentOf(folder / "child").c_str());
    ASSERT_GT(child, 0);
    // A killed process does not vanish at once, so its end is polled for. The sleep is a child of
    // the script, and killing the script alone would leave it running.
    EXPECT_TRUE(testsupport::runUntil([&] { return !running(child); }))
        << "the script's sleep " << child << " lives on";
}

struct FailureCase {
    const char* name;
    std::string body;
    std::string expected; // the warning after "Alarm command PATH for silence raised (change 1) "
};

// Googletest finds this overload by the argument's type and shows the case's name in its reports,
// not the bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class AlarmCommandFailureTest : public AlarmCommandTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AlarmCommandFailureTest, IsOneWarningAndTheNextChangeStillRuns)
{
    // The same script serves both changes: number 2 writes "ran" and leaves before the failing
    // body, which only number 1 reaches.
    const std::string path = script("fail", "if [ \"$VELDORAN_SEQUENCE\" = 2 ]; then echo ran >> " + at("runs") +
                                                "; exit 0; fi\n" + GetParam().body);
    AlarmCommand command;
    command.setProgram(path);
    command.deliver(changeOf(1));
    command.deliver(changeOf(2));
    // Changes run in order, so once the second has written its line the first has ended and its
    // warning is there to compare.
    EXPECT_EQ(waitForLines("runs", 1), std::vector<std::string>{"ran"});
    EXPECT_EQ(capture.warnings(), std::vector<std::string>{"Alarm command " + path + " for silence raised (change 1) " +
                                                           GetParam().expected + "\n"});
}

// Each case gives a script body and the end of its warning. Only the first line of error output is
// quoted, cut after 200 characters: 300 zeros become 200 and "...". An escape or a tab inside the
// line becomes a question mark, while the carriage return and newline at its end leave none. The
// megabyte on each output is more than a pipe normally holds, so a script whose error output
// nobody read would block and never reach its exit.
INSTANTIATE_TEST_SUITE_P(
    Failures, AlarmCommandFailureTest,
    ::testing::Values(
        FailureCase{"exit status 3 with its first error line",
                    "echo 'msmtp: cannot connect to mail.example.org' >&2\necho 'second line' >&2\nexit 3\n",
                    "ended with exit status 3: msmtp: cannot connect to mail.example.org"},
        FailureCase{"exit status without error output", "exit 1\n", "ended with exit status 1"},
        FailureCase{"control characters shown as question marks",
                    "printf 'bad \\033[31mred\\033[0m\\tend\\r\\n' >&2\nexit 2\n",
                    "ended with exit status 2: bad ?[31mred?[0m?end"},
        FailureCase{"long line cut", "printf '%0300d\\n' 0 >&2\nexit 4\n",
                    "ended with exit status 4: " + std::string(200, '0') + "..."},
        FailureCase{"ended by a signal", "echo 'terminated' >&2\nkill -TERM $$\n",
                    "ended by signal 15 (SIGTERM): terminated"},
        FailureCase{"much output, which must not hold it up",
                    "head -c 1000000 /dev/zero | tr '\\0' x\nhead -c 1000000 /dev/zero | tr '\\0' y >&2\nexit 5\n",
                    "ended with exit status 5: " + std::string(200, 'y') + "..."}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return testsupport::testNameOf(info.param.name); });

TEST_F(AlarmCommandTest, ProgramThatCannotBeStartedSaysWhy)
{
    // The script exists and is executable, but the interpreter it names does not, and exec reports
    // that as a missing file.
    const std::string noInterpreter = folder / "no-interpreter";
    std::ofstream(noInterpreter) << "#!/nonexistent/interpreter\n";
    ::chmod(noInterpreter.c_str(), 0755);
    // Without a "#!" line exec refuses the file. A shell would run it as a script of its own, so
    // the expected error also shows that no shell steps in.
    const std::string noHeader = folder / "no-header";
    std::ofstream(noHeader) << "echo no interpreter named\n";
    ::chmod(noHeader.c_str(), 0755);

    AlarmCommand command;
    command.setProgram(noInterpreter);
    command.deliver(changeOf(1));
    command.setProgram(noHeader);
    command.deliver(changeOf(2));
    // The warnings are compared without a wait, so a failed start has to be reported before
    // deliver returns.
    EXPECT_EQ(
        capture.warnings(),
        (std::vector<std::string>{
            "Alarm command " + noInterpreter +
                " for silence raised (change 1) could not be started: No such file or directory\n",
            "Alarm command " + noHeader + " for silence raised (change 2) could not be started: Exec format error\n"}));
}

struct RefusedCase {
    const char* name;
    std::string path; // in the test's folder, but for a relative one
    std::string why;
};

void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << c.name;
}

class AlarmCommandRefusedTest : public AlarmCommandTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(AlarmCommandRefusedTest, IsOneWarningAndNoCommand)
{
    // Every case finds the same folder: a working script, a file without execute permission and a
    // subfolder. Each of the two files would write to "runs" if it were started.
    script("script", "echo ran >> " + at("runs") + "\n");
    const std::string notExecutable = folder / "not-executable";
    // A stream creates its file without execute permission, and no chmod follows here.
    std::ofstream(notExecutable) << "#!/bin/sh\necho ran >> " << at("runs") << "\n";
    std::filesystem::create_directory(folder / "folder");
    const std::string& given = GetParam().path;
    // "/missing" becomes a path inside the test's folder, while "bin/script" is passed on as it is
    // to stay relative. The given path must not be empty, since its first character is read.
    const std::string path = given.front() == '/' ? folder.path().string() + given : given;

    AlarmCommand command;
    command.setProgram(path);
    command.setProgram(path); // the same again: nothing new to say
    command.deliver(changeOf(1));
    // There is no event to wait for when nothing should happen, so the loop runs for a fixed time
    // in which a script started by mistake could write its line.
    testsupport::runFor(300);
    // A refused path leaves no program set, so the change delivered above is dropped without a
    // second warning.
    EXPECT_EQ(command.program(), "");
    EXPECT_FALSE(exists("runs"));
    EXPECT_EQ(capture.warnings(),
              std::vector<std::string>{"[Alarms] Command=" + path + " is not used: " + GetParam().why + "\n"});
}

INSTANTIATE_TEST_SUITE_P(Refusals, AlarmCommandRefusedTest,
                         ::testing::Values(RefusedCase{"missing", "/missing", "missing"},
                                           RefusedCase{"not executable", "/not-executable", "not executable"},
                                           RefusedCase{"relative path", "bin/script", "not an absolute path"},
                                           RefusedCase{"folder", "/folder", "a folder"}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             // Googletest accepts only letters, digits and underscores in a case's
                             // name, and "not executable" holds a space.
                             return testsupport::testNameOf(info.param.name);
                         });

TEST_F(AlarmCommandTest, AnotherPathReplacesTheProgramAndNoneStopsIt)
{
    const std::string first = script("first", "echo first >> " + at("runs") + "\n");
    const std::string second = script("second", "echo second >> " + at("runs") + "\n");
    AlarmCommand command;
    command.setProgram(first);
    command.deliver(changeOf(1));
    // The first script has to finish before the program is replaced, so each line can be traced to
    // the path set when its change was delivered.
    waitForLines("runs", 1);
    command.setProgram(second);
    command.deliver(changeOf(2));
    waitForLines("runs", 2);
    // An empty path turns the command off. Unlike a refused one it causes no warning, as the last
    // check confirms.
    command.setProgram("");
    command.deliver(changeOf(3));
    testsupport::runFor(300);
    EXPECT_EQ(linesOf(contentOf(folder / "runs")), (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(capture.warnings().empty());
}

TEST_F(AlarmCommandTest, EventLoopKeepsTurningWhileACommandRuns)
{
    const std::string path = script("slow", "sleep 2\ntouch " + at("done") + "\n");
    AlarmCommand command;
    command.setProgram(path);
    command.deliver(changeOf(1));
    // Read right after deliver returns: had the call waited for the script's two seconds, the file
    // would already exist.
    const bool doneWhenDelivered = exists("done");

    bool fired = false;
    // Starts as true so that a timer that never fires fails the test.
    bool doneWhenFired = true;
    // 100 ms lies well inside the script's two seconds. With a blocked event loop the timer would
    // fire only after the script had ended, and would then find the file.
    QTimer::singleShot(100, [&] {
        fired = true;
        doneWhenFired = exists("done");
    });
    ASSERT_TRUE(testsupport::runUntil([&] { return exists("done"); }));
    EXPECT_FALSE(doneWhenDelivered);
    EXPECT_TRUE(fired);
    EXPECT_FALSE(doneWhenFired) << "the timer fired only after the command had ended";
}

} // namespace
