#include "platform/automation/SelfRegistration.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/debug/DebugOutput.h"
#include "platform/files/RegularFile.h"

#include <dlfcn.h>

#include <cerrno>
#include <sys/stat.h>

namespace automation {
namespace {

using RegistrationExportFn = HRESULT (*)();

void explain(std::string* why, std::string text)
{
    if (why)
        *why = std::move(text);
}

// Gone: nothing at all is at the path (a file that exists but cannot be
// examined is someone's, and is left to them).
bool isGone(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// Empty when `library` may be loaded, else why not. stat follows links: a
// link to a library is how libraries are often installed.
std::string refusal(const std::string& library)
{
    if (library.empty() || library.front() != '/')
        return library + " is not an absolute path";
    struct stat st {};
    if (::stat(library.c_str(), &st) != 0)
        return library + " cannot be found (" + files::ReadResult::describeError(errno) + ")";
    if (!S_ISREG(st.st_mode))
        return library + " is not a regular file";
    return {};
}

std::string inprocServerKey(const CLSID& clsid)
{
    return "CLSID\\" + formatGuid(clsid) + "\\InprocServer32";
}

void warn(std::string_view what, const std::string& text)
{
    debug::write(std::string(what) + ' ' + text + "\n", debug::Priority::Warning);
}

} // namespace

HRESULT callRegistrationExport(const std::string& library, const char* exportName, std::string* why)
{
    void* module = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* error = ::dlerror();
        explain(why, "library " + library + " could not be loaded: " + (error ? error : "unknown error"));
        return CO_E_DLLNOTFOUND;
    }
    const auto entry = reinterpret_cast<RegistrationExportFn>(::dlsym(module, exportName));
    HRESULT result = CO_E_ERRORINDLL;
    if (!entry) {
        explain(why, library + " does not export " + exportName);
    } else {
        try {
            result = entry();
        } catch (...) {
            explain(why, std::string(exportName) + " of " + library + " threw an exception");
            result = CO_E_ERRORINDLL;
        }
    }
    // Objects the library serves are created through the registry, which loads
    // it again; registering keeps nothing of it alive.
    ::dlclose(module);
    return result;
}

SelfRegistration registerWhereMissing(const CLSID& clsid, const std::string& library, std::string_view what)
{
    const ClassRegistry registry;
    std::string unread;
    const std::optional<RegistryTree> tree = registry.read(&unread);
    if (!tree) {
        // A damaged or untrusted registry is the user's to mend: a change
        // would be refused anyway.
        warn(what, "cannot be registered: " + unread);
        return SelfRegistration::Failed;
    }
    const std::string key = inprocServerKey(clsid);
    const std::string registered = tree->value(key).value_or(std::string());
    if (!registered.empty() && !isGone(registered))
        return SelfRegistration::AlreadyRegistered;
    const std::string before = registered.empty()
                                   ? "is not registered"
                                   : "is registered with " + registered + ", which no longer exists";

    if (const std::string why = refusal(library); !why.empty()) {
        warn(what, before + ", and " + why + ": it stays unregistered");
        return SelfRegistration::Refused;
    }
    std::string why;
    const HRESULT result = callRegistrationExport(library, "DllRegisterServer", &why);
    if (failed(result)) {
        if (why.empty())
            why = "DllRegisterServer of " + library + " gave " + formatResult(result);
        warn(what, before + ", and registering it failed: " + why);
        return SelfRegistration::Failed;
    }
    // The library registers the path it was loaded from; anything else would
    // mean it serves some other class.
    if (registry.value(key) != library) {
        warn(what, before + ", and " + library + " did not register it");
        return SelfRegistration::Failed;
    }
    warn(what, before + ": registered " + library);
    return SelfRegistration::Registered;
}

} // namespace automation
