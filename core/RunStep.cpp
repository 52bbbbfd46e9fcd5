/*
 * Turns anything a step throws into a debug line and a false result.
 */
#include "core/RunStep.h"

#include "platform/debug/DebugOutput.h"

#include <exception>
#include <string>

namespace core {

bool runStep(const char* procedure, const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const std::exception& error) {
        debug::write(std::string(procedure) + ": " + error.what() + "\n");
    } catch (...) {
        // A thrown value not derived from std::exception offers no what() to print.
        debug::write(std::string(procedure) + ": a step failed\n");
    }
    return false;
}

} // namespace core
