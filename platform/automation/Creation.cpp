#include "platform/automation/Creation.h"

#include "platform/automation/FileTrust.h"
#include "platform/debug/DebugOutput.h"
#include "platform/files/RegularFile.h"

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <iterator>
#include <map>
#include <mutex>
#include <set>

namespace automation {
namespace {

// The libraries getClassObject has loaded, by the path the registry gave. Two
// paths may name one library (dlopen then returns the same handle); the table
// holds one dlopen reference per handle, so one dlclose unloads it.
struct LoadedLibraries {
    std::recursive_mutex mutex; // recursive: a library's exports may create objects in turn
    std::map<std::string, void*> byPath;
};

LoadedLibraries& loaded()
{
    static LoadedLibraries* libraries = new LoadedLibraries; // never destroyed: used until exit
    return *libraries;
}

void explain(std::string* why, std::string text)
{
    if (why)
        *why = std::move(text);
}

// The library a registry names, as checked before it is loaded.
struct LibraryCheck {
    std::string resolved; // its path with every link resolved, when it may be loaded
    std::string problem;  // why not: it cannot be opened, or may not be trusted
    bool untrusted = false;
};

LibraryCheck checkLibrary(const std::string& path)
{
    LibraryCheck check;
    // A bare name would be looked for along the loader's search path, whose
    // folders are none of the registry's.
    if (path.empty() || path.front() != '/') {
        check.problem = "it is no absolute path";
        check.untrusted = true;
        return check;
    }
    const int fd = files::openRegularFile(path, O_RDONLY);
    if (fd < 0) {
        check.problem = files::ReadResult::describeError(errno);
        return check;
    }
    const FileTrust trust = checkOpenFile(fd, path);
    ::close(fd);
    check.resolved = trust.realPath;
    check.problem = trust.problem;
    check.untrusted = !trust.trusted();
    return check;
}

// The handle of the library at `path`, loading it the first time; null with
// `error` set when it cannot be loaded, and `untrusted` when it may not be.
void* libraryHandle(const std::string& path, std::string& error, bool& untrusted)
{
    LoadedLibraries& table = loaded();
    std::lock_guard lock(table.mutex);
    if (auto it = table.byPath.find(path); it != table.byPath.end())
        return it->second;
    // The file and every folder of its resolved path are checked, and that
    // path is what is loaded: between the check and the load nobody but this
    // user and root, who could load anything anyway, can change what it
    // names. (Loading through /proc/self/fd instead would leave the library
    // without its own folder, where it finds its windows module.)
    const LibraryCheck check = checkLibrary(path);
    if (!check.problem.empty()) {
        error = check.problem;
        untrusted = check.untrusted;
        return nullptr;
    }
    void* handle = ::dlopen(check.resolved.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* text = ::dlerror();
        error = text ? text : "unknown error";
        return nullptr;
    }
    for (const auto& [otherPath, otherHandle] : table.byPath) {
        if (otherHandle == handle) {
            ::dlclose(handle); // already held under another path
            break;
        }
    }
    table.byPath.emplace(path, handle);
    return handle;
}

void forget(void* handle)
{
    LoadedLibraries& table = loaded();
    std::lock_guard lock(table.mutex);
    for (auto it = table.byPath.begin(); it != table.byPath.end();)
        it = it->second == handle ? table.byPath.erase(it) : std::next(it);
}

} // namespace

HRESULT getClassObject(const CLSID& clsid, const IID& iid, void** out, std::string* why,
                       const ClassRegistry& registry)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    const std::string clsidText = formatGuid(clsid);
    std::string unread;
    const std::optional<RegistryTree> tree = registry.read(&unread);
    if (!tree) {
        explain(why, unread);
        return REGDB_E_CLASSNOTREG;
    }
    const std::optional<std::string> path = tree->value("CLSID\\" + clsidText + "\\InprocServer32");
    if (!path || path->empty()) {
        explain(why, "class " + clsidText + " is not registered");
        return REGDB_E_CLASSNOTREG;
    }

    std::string error;
    bool untrusted = false;
    void* handle = libraryHandle(*path, error, untrusted);
    if (!handle && untrusted) {
        debug::write("Library " + *path + " of class " + clsidText + " is not loaded: " + error + "\n",
                     debug::Priority::Warning);
        explain(why, "library " + *path + " is not loaded: " + error);
        return CO_E_DLLNOTFOUND;
    }
    if (!handle) {
        explain(why, "library " + *path + " could not be loaded: " + error);
        return CO_E_DLLNOTFOUND;
    }
    auto entry = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
    if (!entry) {
        // Not a server: nothing of it can be in use, so it need not stay loaded.
        forget(handle);
        ::dlclose(handle);
        explain(why, "library " + *path + " does not export DllGetClassObject");
        return CO_E_ERRORINDLL;
    }
    HRESULT result = E_FAIL;
    try {
        result = entry(&clsid, &iid, out);
    } catch (...) {
        explain(why, "DllGetClassObject of " + *path + " threw an exception");
        *out = nullptr;
        return CO_E_ERRORINDLL;
    }
    if (failed(result)) {
        *out = nullptr;
        explain(why, "DllGetClassObject of " + *path + " refused class " + clsidText + " (" + formatResult(result) + ")");
    }
    return result;
}

HRESULT createInstance(const CLSID& clsid, const IID& iid, void** out, std::string* why,
                       const ClassRegistry& registry)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ComPtr<IClassFactory> factory;
    if (const HRESULT got = getClassObject(clsid, IID_IClassFactory, factory.put(), why, registry); failed(got))
        return got;
    if (!factory) {
        explain(why, "the class factory of " + formatGuid(clsid) + " is null");
        return E_UNEXPECTED;
    }
    const HRESULT created = factory->CreateInstance(nullptr, iid, out);
    if (failed(created)) {
        *out = nullptr;
        explain(why, "the class factory of " + formatGuid(clsid) + " could not create the object (" +
                         formatResult(created) + ")");
    }
    return created;
}

std::optional<CLSID> clsidFromProgId(std::string_view progId, const ClassRegistry& registry)
{
    // A ProgID is one key name: a backslash would reach some other key.
    if (progId.empty() || progId.find('\\') != std::string_view::npos)
        return std::nullopt;
    const std::optional<std::string> text = registry.value(std::string(progId) + "\\CLSID");
    return text ? parseGuid(*text) : std::nullopt;
}

int freeUnusedLibraries()
{
    LoadedLibraries& table = loaded();
    std::lock_guard lock(table.mutex);
    std::set<void*> handles;
    for (const auto& [path, handle] : table.byPath)
        handles.insert(handle);
    int unloaded = 0;
    for (void* handle : handles) {
        // A library without DllCanUnloadNow cannot say it is unused: it stays.
        auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(handle, "DllCanUnloadNow"));
        HRESULT answer = S_FALSE;
        try {
            answer = canUnload ? canUnload() : S_FALSE;
        } catch (...) {
        }
        if (answer != S_OK)
            continue;
        forget(handle);
        ::dlclose(handle);
        ++unloaded;
    }
    return unloaded;
}

} // namespace automation
