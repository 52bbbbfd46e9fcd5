#include "alarms/AlarmRules.h"

namespace alarms {

// Placeholder until the rules are written: nothing is ever raised.
AlarmRules::AlarmRules(AlarmSettings settings) : settings_(std::move(settings)) {}
void AlarmRules::setSettings(const AlarmSettings& settings) { settings_ = settings; }
std::vector<AlarmChange> AlarmRules::observe(const Reading&) { return {}; }
std::vector<AlarmChange> AlarmRules::interrupted(const std::string&, const std::string&, const std::string&,
                                                 std::int64_t)
{
    return {};
}
bool AlarmRules::isRaised(AlarmKind) const { return false; }
std::vector<std::string> AlarmRules::raisedNames() const { return {}; }

} // namespace alarms
