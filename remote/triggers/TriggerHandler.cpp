/*
 * Looks up the action code of an input when it fires and turns it into at most one call on
 * Commands, keeping no copy of the assignment.
 */
#include "remote/triggers/TriggerHandler.h"

#include "core/ProgramState.h"

namespace remote {

TriggerHandler::TriggerHandler(const std::array<std::int16_t, 4>& actions, Commands& commands)
    : actions_(actions)
    , commands_(commands)
{
}

void TriggerHandler::onTrigger(int input)
{
    // Must come before the lookup: input 4 reads index 3, but 0 would become a huge unsigned
    // index.
    if (input < 1 || input > int(actions_.size()))
        return;
    switch (actions_[std::size_t(input - 1)]) {
    case core::TriggerStartRecord:
        commands_.startRecord();
        break;
    case core::TriggerStopRecord:
        commands_.stopRecord();
        break;
    case core::TriggerStartPlay:
        commands_.playerCommand(QStringLiteral("play"));
        break;
    case core::TriggerStopPlay:
        commands_.playerCommand(QStringLiteral("stop"));
        break;
    default: // "[INACTIVE]", and codes no action has
        break;
    }
}

} // namespace remote
