#include "tests/support/ServerRegistration.h"

#include "platform/automation/Creation.h"

#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

namespace testsupport {

std::string registerServer(const std::string& library, const std::filesystem::path& dataHome)
{
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    void* module = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return "cannot load " + library + ": " + ::dlerror();
    const auto entry = reinterpret_cast<automation::DllRegisterServerFn>(::dlsym(module, "DllRegisterServer"));
    const automation::HRESULT result = entry ? entry() : automation::S_OK;
    ::dlclose(module);
    if (!entry)
        return library + " has no DllRegisterServer";
    if (result != automation::S_OK) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
        return "DllRegisterServer of " + library + " gave " + code;
    }
    return {};
}

} // namespace testsupport
