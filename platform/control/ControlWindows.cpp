/*
 * Turns a path into a module's ControlWindows pointer, and builds such a path from the folder of a
 * loaded library. Pointers once obtained stay in one mutex-guarded map keyed by the path text; a
 * failed load writes a warning and adds no entry.
 */
#include "platform/control/ControlWindows.h"

#include "platform/debug/DebugOutput.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>

namespace control {

ControlWindows* controlWindows(const std::string& path)
{
    static std::mutex lock;
    static std::map<std::string, ControlWindows*> loaded;
    // Held through the load as well, so two threads asking for one path cannot both run its entry
    // function.
    std::lock_guard<std::mutex> guard(lock);
    if (const auto found = loaded.find(path); found != loaded.end())
        return found->second;
    // Never unloaded: Qt keeps the metaobjects and resources of what it showed.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* why = dlerror();
        debug::write("The control's windows could not be loaded: " + std::string(why ? why : path) + "\n",
                     debug::Priority::Warning);
        return nullptr;
    }
    const auto entry = reinterpret_cast<ControlWindowsEntryFunction>(dlsym(handle, kControlWindowsEntry));
    ControlWindows* windows = entry ? entry() : nullptr;
    if (!windows) {
        debug::write("The control's windows could not be loaded: " + path + " has no " + kControlWindowsEntry +
                         "\n",
                     debug::Priority::Warning);
        dlclose(handle);
        return nullptr;
    }
    loaded.emplace(path, windows);
    return windows;
}

std::string besideLibraryOf(const void* address, const std::string& fileName)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname || !*info.dli_fname)
        return {};
    std::error_code error;
    // A relative name is resolved against the current directory at this moment; /opt/a/libx.so
    // with y.so gives /opt/a/y.so.
    const std::filesystem::path library = std::filesystem::absolute(info.dli_fname, error);
    if (error)
        return {};
    return (library.parent_path() / fileName).string();
}

} // namespace control
