#pragma once
// What the program tests of the alarms share: what a monitor sees of the
// running program's alarms (AlarmWatch), an alarm command of the test's own
// that records its runs, the changes as the debug file and a webhook's JSON
// name them, and the fixture (a folder of the test's own, the private sound
// server required).

#include "tests/support/running/ProgramTest.h"
#include "tests/support/running/RunningProgram.h"
#include "tests/support/running/ToneInput.h"
#include "tests/support/bus/StatusOnTheBus.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace alarmtest {

namespace fs = std::filesystem;

// What a monitor sees of the alarms: the values of Alarms announced on the
// bus, in order, and the alarms' lines in the debug file.
class AlarmWatch {
public:
    explicit AlarmWatch(apptest::RunningProgram& program);
    bool listening() const { return signals_.listening(); }

    // Waits (the signals arriving meanwhile) until `done`; false at the deadline.
    bool waitUntil(const std::function<bool()>& done, int timeoutMs);
    // The alarm's name was announced among Alarms, then announced gone:
    // "raised" and "cleared" for each change, in order.
    std::vector<std::string> announced(const std::string& alarm);
    bool raisedNow(const std::string& alarm);
    // The debug file's lines of the alarm's changes: "Alarm silence raised: ...".
    std::vector<std::string> lines(const std::string& alarm, const char* state) const;

private:
    apptest::RunningProgram& program_;
    StatusSignals signals_;
};

// The changes of the alarms in the debug file, in order: "silence raised".
std::vector<std::string> changesSaid(const apptest::RunningProgram& program);
// A webhook's change as its JSON names it ("silence raised"), and its sequence.
std::string changeOf(const std::string& body);
long sequenceOf(const std::string& body);

// An alarm command of the test's own: a script that appends its arguments and
// the VELDORAN_ variables of its environment to `record`, one block a run.
void writeRecordingCommand(const fs::path& script, const fs::path& record);
// The runs a recording command made: each its lines, "args ..." first.
std::vector<std::vector<std::string>> commandRuns(const fs::path& record);
// Some line begins with `prefix`.
bool holds(const std::vector<std::string>& lines, const std::string& prefix);

// A short command ran and succeeded.
inline bool ran(const QString& program, const QStringList& arguments)
{
    return apptest::commandOutput(program, arguments).has_value();
}

using AlarmProgramTest = apptest::ProgramTest<>;

} // namespace alarmtest
