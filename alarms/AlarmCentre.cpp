#include "alarms/AlarmCentre.h"

namespace alarms {

// Placeholder until the centre is written: readings are taken, nothing is told.
AlarmCentre::AlarmCentre(QObject* parent) : QObject(parent) {}
AlarmCentre::~AlarmCentre() = default;
void AlarmCentre::addChannel(std::unique_ptr<AlarmChannel> channel) { channels_.push_back(std::move(channel)); }
void AlarmCentre::setSettings(const AlarmSettings& settings) { rules_.setSettings(settings); }
void AlarmCentre::observe(const Reading& reading) { tell(rules_.observe(reading)); }
void AlarmCentre::interrupted(const std::string& why, const std::string& log, const std::string& drive,
                              std::int64_t unixMs)
{
    tell(rules_.interrupted(why, log, drive, unixMs));
}
QStringList AlarmCentre::raised() const { return {}; }
std::string AlarmCentre::lineOf(const AlarmChange&) { return {}; }
void AlarmCentre::tell(const std::vector<AlarmChange>&) {}

} // namespace alarms
