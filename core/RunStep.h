#pragma once
// Error resumption, the rule every handler and procedure of the program runs
// its steps by: a step that fails is skipped, its reason goes to the debug
// channel, and the next step runs. No message is shown.

#include <functional>

namespace core {

// Runs one step; false when it threw (the exception's text, after the
// procedure's name, is written to the debug channel).
bool runStep(const char* procedure, const std::function<void()>& step);

} // namespace core
