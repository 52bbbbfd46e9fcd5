// The alarm centre's lines on the debug channel, as the system log and the
// journal take them: one per change, at its priority, with the fields a
// journal reader filters on; then the channels, then the signals, in order.

#include "alarms/AlarmCentre.h"

#include "platform/debug/DebugOutput.h"
#include "tests/alarms/ScriptedReading.h"
#include "tests/support/LocaleScope.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using alarms::AlarmCentre;
using alarms::AlarmChange;
using alarmtests::At;
using alarmtests::kHour;
using alarmtests::kLogA;
using debug::Priority;

// What a channel is told, into a list the test shares with the signals.
class ListChannel : public alarms::AlarmChannel {
public:
    // The list is kept by reference and must outlive the centre that owns this channel, so a test
    // declares it before the centre.
    ListChannel(std::string name, std::vector<std::string>& told) : name_(std::move(name)), told_(told) {}
    void deliver(const AlarmChange& change) override
    {
        told_.push_back(name_ + ": " + alarms::alarmName(change.kind) + " " + alarms::stateName(change));
    }

private:
    std::string name_;
    std::vector<std::string>& told_;
};

const char* priorityName(Priority priority)
{
    switch (priority) {
    case Priority::Debug:
        return "debug";
    case Priority::Info:
        return "info";
    case Priority::Notice:
        return "notice";
    case Priority::Warning:
        return "warning";
    case Priority::Error:
        return "error";
    }
    // Reached only by a value outside the enumerators. With no default label, a compiler can warn
    // when a new priority is left out of the switch.
    return "?";
}

// "warning Alarm silence raised: ...", each line at its priority.
std::vector<std::string> linesWithPriority(const debug::ScopedCapture& capture)
{
    std::vector<std::string> lines;
    // The event's text keeps its line end, which is why the expected lines finish with "\n".
    for (const auto& event : capture.events())
        lines.push_back(std::string(priorityName(event.priority)) + " " + event.text);
    return lines;
}

TEST(AlarmCentre, writesOneLinePerChangeAtItsPriority)
{
    debug::ScopedCapture capture;
    AlarmCentre centre;
    // Seven readings give four lines. The second raises silence and the third, still quiet, adds
    // nothing; the fourth clears it. The fifth raises the stop, the sixth repeats it without a
    // line, and the last clears it. The fourth reading has been quiet for only 0.5 s, so the sound
    // came back at 41.5 s, which the line gives as 41 s.
    centre.observe(At(0).reading);
    centre.observe(At(30).quiet(30).reading);
    centre.observe(At(31).quiet(31).reading);
    centre.observe(At(42).quiet(0.5).reading);
    centre.observe(At(43).outage("NO MORE SPACE").reading);
    centre.observe(At(44).outage("NO MORE SPACE").reading);
    centre.observe(At(45).reading);

    EXPECT_EQ(linesWithPriority(capture),
              (std::vector<std::string>{
                  "warning Alarm silence raised: the input has stayed at or below -60.0 dBFS for 30 s (log " + kLogA +
                      ", drive D:)\n",
                  "notice Alarm silence cleared: the input rose above -60.0 dBFS after 41 s (log " + kLogA +
                      ", drive D:)\n",
                  "error Alarm stopped raised: recording stopped: NO MORE SPACE\n",
                  "notice Alarm stopped cleared: recording again into " + kLogA + " (log " + kLogA + ", drive D:)\n",
              }));
    EXPECT_EQ(centre.raised().join(QLatin1Char(',')).toStdString(), "");
}

TEST(AlarmCentre, givesTheJournalTheAlarmItsStateLogDriveTextAndFiguresInEveryLocale)
{
    // German writes a decimal comma, so a figure formatted by the locale would show as "-45,5" and
    // fail the comparisons below.
    LocaleScope german("de_DE");
    debug::ScopedCapture capture;
    AlarmCentre centre;
    alarms::AlarmSettings settings;
    settings.silenceLevelDbfs = -45.5;
    settings.minHours = 48;
    centre.setSettings(settings);
    // One reading crosses three limits, and the events come in the order silence, audio-lost,
    // space. The last follows from 98765 s / 3600 = 27.4 hours, fewer than the 48 set above.
    centre.observe(At(30).quiet(30.5).lost(3).available(98765).reading);

    const auto events = capture.events();
    // Asserted, not just expected, because the events are indexed below.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].text, "Alarm silence raised: the input has stayed at or below -45.5 dBFS for 30 s (log " +
                                  kLogA + ", drive D:)\n");
    // The fields are compared in order. The text field holds the bare sentence, without the
    // alarm's name or the bracket with log and drive, and the seconds keep their fraction (30.5)
    // where the sentence says 30.
    EXPECT_EQ(events[0].fields, (debug::Fields{
                                    {"VELDORAN_ALARM", "silence"},
                                    {"VELDORAN_STATE", "raised"},
                                    {"VELDORAN_LOG", kLogA},
                                    {"VELDORAN_DRIVE", "D:"},
                                    {"VELDORAN_TEXT", "the input has stayed at or below -45.5 dBFS for 30 s"},
                                    {"VELDORAN_PEAK_DBFS", "-72.1"},
                                    {"VELDORAN_SILENT_SECONDS", "30.5"},
                                    {"VELDORAN_FRAMES_LOST", "3"},
                                    {"VELDORAN_SECONDS_AVAILABLE", "98765"},
                                }));
    EXPECT_EQ(events[1].fields[0], (std::pair<std::string, std::string>{"VELDORAN_ALARM", "audio-lost"}));
    EXPECT_EQ(events[2].text, "Alarm space raised: the selected drives hold 27.4 hours of recording, less than the "
                              "48 required (log " + kLogA + ", drive D:)\n");
}

TEST(AlarmCentre, tellsTheLineThenEachChannelThenTheSignalsOfOneChangeBeforeTheNext)
{
    debug::ScopedCapture capture;
    std::vector<std::string> told;
    AlarmCentre centre;
    centre.addChannel(std::make_unique<ListChannel>("command", told));
    centre.addChannel(std::make_unique<ListChannel>("webhook", told));
    QObject::connect(&centre, &AlarmCentre::alarmsChanged, [&](const QStringList& raised) {
        // The number of captured lines at this moment shows that the change's own line was written
        // before the signal: 1 at the first change, 2 at the second.
        told.push_back("lines " + std::to_string(capture.lines().size()) + ", raised " +
                       raised.join(QLatin1Char(',')).toStdString());
    });
    QObject::connect(&centre, &AlarmCentre::changed, [&](const AlarmChange& change) {
        told.push_back("changed " + std::to_string(change.sequence));
    });

    // This reading raises two alarms at once, silence and, with one hour left, space. The next one
    // clears silence alone, which gives three changes in all.
    centre.observe(At(30).quiet(30).available(kHour).reading);
    centre.observe(At(31).available(kHour).reading);

    // Each change takes four entries: both channels in the order they were added, then the two
    // signals. Space appears in the raised list only from its own change on, so the list follows
    // the changes one by one even when a single reading causes two.
    EXPECT_EQ(told, (std::vector<std::string>{
                        "command: silence raised",
                        "webhook: silence raised",
                        "lines 1, raised silence",
                        "changed 1",
                        "command: space raised",
                        "webhook: space raised",
                        "lines 2, raised silence,space",
                        "changed 2",
                        "command: silence cleared",
                        "webhook: silence cleared",
                        "lines 3, raised space",
                        "changed 3",
                    }));
    EXPECT_EQ(centre.raised().join(QLatin1Char(',')).toStdString(), "space");
}

TEST(AlarmCentre, keepsEachLineOneLineWhateverTheLogsNameHolds)
{
    // The raised flag is left at its default, which the first expected line shows to be true. The
    // drive is never set, so the bracket holds the log alone.
    AlarmChange change;
    change.kind = alarms::AlarmKind::Stopped;
    change.text = "recording stopped: the folder\nwas gone";
    change.log = "/srv/logs/a\rb.wav";
    // The newline in the text and the carriage return in the log's name each become one question
    // mark.
    EXPECT_EQ(AlarmCentre::lineOf(change), "Alarm stopped raised: recording stopped: the folder?was gone (log "
                                           "/srv/logs/a?b.wav)");
    // With neither log nor drive the whole bracket is left out, not printed empty.
    change.log.clear();
    change.raised = false;
    EXPECT_EQ(AlarmCentre::lineOf(change), "Alarm stopped cleared: recording stopped: the folder?was gone");
}

} // namespace
