#include "shell/app/ControlRegistration.h"

#include "capture/contract/PeltavoxContract.h"
#include "platform/automation/SelfRegistration.h"
#include "platform/debug/DebugOutput.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace shell {
namespace {

const char* const kWhat = "The capture control";

// The folder of the running program's file, with every link resolved; empty
// when the kernel does not say.
fs::path programFolder()
{
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : program.parent_path();
}

// True for the folder the build put the program in, however it is reached; a
// build folder that is gone is no match.
bool isBuildFolder(const fs::path& folder)
{
    std::error_code error;
    return fs::equivalent(folder, VELDORAN_BUILD_PROGRAM_FOLDER, error);
}

} // namespace

void registerCaptureControl()
{
    const fs::path folder = programFolder();
    if (folder.empty()) {
        debug::write(std::string(kWhat) + " cannot be registered: the program's own file cannot be found\n",
                     debug::Priority::Warning);
        return;
    }
    const fs::path control = isBuildFolder(folder) ? fs::path(VELDORAN_BUILD_CONTROL)
                                                   : (folder / VELDORAN_INSTALLED_CONTROL).lexically_normal();
    automation::registerWhereMissing(peltavox::CLSID_Peltavox, control.string(), kWhat);
}

} // namespace shell
