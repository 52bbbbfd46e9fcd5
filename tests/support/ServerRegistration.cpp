/*
 * Runs a library's DllRegisterServer after pointing XDG_DATA_HOME at the caller's folder, and
 * returns failures as text. The variable stays set for the rest of the process.
 */
#include "tests/support/ServerRegistration.h"

#include "platform/automation/SelfRegistration.h"

#include <cstdlib>

namespace testsupport {

std::string registerServer(const std::string& library, const std::filesystem::path& dataHome)
{
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    std::string why;
    const automation::HRESULT result = automation::callRegistrationExport(library, "DllRegisterServer", &why);
    // An explanation from the call takes precedence over the bare result code.
    if (!why.empty())
        return why;
    if (result != automation::S_OK)
        return "DllRegisterServer of " + library + " gave " + automation::formatResult(result);
    return {};
}

} // namespace testsupport
