/*
 * Reads a running program's alarms from outside, through its bus signals, its status, its debug
 * file, and what an alarm command or webhook received. Signals are collected from construction on,
 * so a watch made before the program starts also has its first announcements. They come in through
 * the Qt event loop, which is why waiting and reading announcements both run it first.
 */
#include "tests/app_alarms/AlarmWatch.h"

#include <QCoreApplication>
#include <QProcess>

#include <fstream>
#include <sstream>

namespace alarmtest {

AlarmWatch::AlarmWatch(apptest::RunningProgram& program) : program_(program), signals_(program.bus().connect()) {}

bool AlarmWatch::waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    return program_.waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return done();
        },
        timeoutMs);
}

std::vector<std::string> AlarmWatch::announced(const std::string& alarm)
{
    QCoreApplication::processEvents();
    std::vector<std::string> changes;
    bool raised = false;
    for (const QVariant& value : signals_.valuesOf("Alarms")) {
        const bool now = value.toStringList().contains(QString::fromStdString(alarm));
        // Only a change counts, starting from not raised: the values {}, {silence}, {silence,
        // stopped}, {} give "raised", "cleared" for silence.
        if (now != raised)
            changes.push_back(now ? "raised" : "cleared");
        raised = now;
    }
    return changes;
}

bool AlarmWatch::raisedNow(const std::string& alarm)
{
    return program_.status().value("Alarms").toStringList().contains(QString::fromStdString(alarm));
}

std::vector<std::string> AlarmWatch::lines(const std::string& alarm, const char* state) const
{
    return program_.debugLines("Alarm " + alarm + " " + state + ":");
}

std::vector<std::string> changesSaid(const apptest::RunningProgram& program)
{
    std::vector<std::string> changes;
    for (const std::string& line : program.debugLines("Alarm ")) {
        std::istringstream words(line.substr(line.find("Alarm ")));
        std::string alarm, name, state;
        words >> alarm >> name >> state;
        // Other lines can begin alike: "Alarm webhook: [Alarms] Url=..." yields "[Alarms]" as its
        // state and is passed over.
        if (state == "raised:" || state == "cleared:")
            changes.push_back(name + " " + state.substr(0, state.size() - 1));
    }
    return changes;
}

std::string changeOf(const std::string& body)
{
    const auto field = [&](const std::string& name) {
        const std::size_t at = body.find("\"" + name + "\":\"");
        if (at == std::string::npos)
            return std::string();
        // The 4 covers the name's two quotes, the colon and the value's opening quote.
        const std::size_t from = at + name.size() + 4;
        return body.substr(from, body.find('"', from) - from);
    };
    return field("alarm") + " " + field("state");
}

long sequenceOf(const std::string& body)
{
    const std::size_t at = body.find("\"sequence\":");
    // 11 is the length of "sequence": with its quotes and colon; -1 means the body has none.
    return at == std::string::npos ? -1 : std::atol(body.c_str() + at + 11);
}

void writeRecordingCommand(const fs::path& script, const fs::path& record)
{
    // The braces send the whole block through one append, and "end" marks it complete for
    // commandRuns.
    std::ofstream(script) << "#!/bin/sh\n"
                          << "{ printf 'args %s|%s|%s\\n' \"$1\" \"$2\" \"$3\"; env | grep '^VELDORAN_' | sort; "
                          << "echo end; } >> '" << record.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
}

std::vector<std::vector<std::string>> commandRuns(const fs::path& record)
{
    std::vector<std::vector<std::string>> runs(1);
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) {
        if (line == "end")
            runs.emplace_back();
        else
            runs.back().push_back(line);
    }
    // What follows the last "end" is empty or a run still being written, so it is dropped; a
    // missing file gives no runs.
    runs.pop_back();
    return runs;
}

bool holds(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            return true;
    return false;
}

} // namespace alarmtest
