#pragma once
// The steps of a peltavox-host script, run against one created control.

#include "platform/automation/Interfaces.h"

#include <cstdio>
#include <string>
#include <vector>

namespace host {

struct Step {
    std::string verb;     // set, get, call or wait
    std::string argument; // NAME=VALUE, NAME or SECONDS
};

// Parses "set A=1 get A wait 0.5 ..."; false (with `error`) on an unknown verb
// or a verb without its argument.
bool parseSteps(const std::vector<std::string>& words, std::vector<Step>& steps, std::string& error);

// True when a `call` step names the member `dispid` of `control`, by its name
// or by its number. Names the control does not know are passed over quietly:
// runSteps reports them.
bool callsMember(automation::IDispatch& control, const std::vector<Step>& steps, automation::DISPID dispid);

// Runs the steps in order, printing results and automation errors to `out`; an
// error does not stop the script. `wait` runs the event loop.
void runSteps(automation::IDispatch& control, const std::vector<Step>& steps, std::FILE* out);

} // namespace host
