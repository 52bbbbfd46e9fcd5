#pragma once
// What a trigger input does: the action assigned to it in the shared program
// state, carried out through the same operations as the window's buttons and
// the player's commands.

#include "remote/Commands.h"

#include <array>
#include <cstdint>

namespace remote {

class TriggerHandler {
public:
    // `actions` is the shared state's trigger assignment (index 0 is trigger 1);
    // it is read at each event, so a change applies to the very next one. Both
    // references must outlive the handler.
    TriggerHandler(const std::array<std::int16_t, 4>& actions, Commands& commands);

    // Performs the action assigned to trigger `input` (1 to 4). An input out of
    // that range, "[INACTIVE]" and an unknown code do nothing.
    void onTrigger(int input);

private:
    const std::array<std::int16_t, 4>& actions_;
    Commands& commands_;
};

} // namespace remote
