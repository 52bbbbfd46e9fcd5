#include "alarms/AlarmCentre.h"

#include "alarms/AlarmText.h"
#include "platform/ascii/AsciiText.h"
#include "platform/debug/DebugOutput.h"

namespace alarms {
namespace {

debug::Priority priorityOf(const AlarmChange& change)
{
    if (!change.raised)
        return debug::Priority::Notice;
    return change.kind == AlarmKind::Stopped ? debug::Priority::Error : debug::Priority::Warning;
}

// The journal's fields of a change; a reader filters on the alarm and its
// state, and finds the figures by the names a command sees them under.
debug::Fields fieldsOf(const AlarmChange& change)
{
    debug::Fields fields = {
        {"VELDORAN_ALARM", alarmName(change.kind)}, {"VELDORAN_STATE", stateName(change)},
        {"VELDORAN_LOG", change.log},               {"VELDORAN_DRIVE", change.drive},
        {"VELDORAN_TEXT", change.text},
    };
    for (const Figure& figure : change.figures)
        fields.emplace_back("VELDORAN_" + ascii::upper(figure.name), numberText(figure.value));
    return fields;
}

} // namespace

AlarmCentre::AlarmCentre(QObject* parent) : QObject(parent) {}

AlarmCentre::~AlarmCentre() = default;

void AlarmCentre::addChannel(std::unique_ptr<AlarmChannel> channel)
{
    channels_.push_back(std::move(channel));
}

void AlarmCentre::setSettings(const AlarmSettings& settings)
{
    rules_.setSettings(settings);
}

void AlarmCentre::observe(const Reading& reading)
{
    tell(rules_.observe(reading));
}

void AlarmCentre::interrupted(const std::string& why, const std::string& log, const std::string& drive,
                              std::int64_t unixMs)
{
    tell(rules_.interrupted(why, log, drive, unixMs));
}

QStringList AlarmCentre::raised() const
{
    return raised_;
}

std::string AlarmCentre::lineOf(const AlarmChange& change)
{
    std::string line = std::string("Alarm ") + alarmName(change.kind) + " " + stateName(change) + ": " +
                       printableText(change.text);
    if (!change.log.empty()) {
        line += " (log " + printableText(change.log);
        if (!change.drive.empty())
            line += ", drive " + printableText(change.drive);
        line += ")";
    }
    return line;
}

void AlarmCentre::tell(const std::vector<AlarmChange>& changes)
{
    for (const AlarmChange& change : changes) {
        // The list as of this change, not of the reading's last: a reading
        // that raises two alarms announces one, then both.
        const QString name = QString::fromLatin1(alarmName(change.kind));
        if (change.raised)
            raised_.append(name);
        else
            raised_.removeAll(name);
        debug::writeEvent(lineOf(change) + "\n", priorityOf(change), fieldsOf(change));
        for (const auto& channel : channels_)
            channel->deliver(change);
        emit alarmsChanged(raised_);
        emit changed(change);
    }
}

} // namespace alarms
