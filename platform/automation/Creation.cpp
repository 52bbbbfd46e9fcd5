#include "platform/automation/Creation.h"

#include <dlfcn.h>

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

// The handle of the library at `path`, loading it the first time; null with
// `error` set when it cannot be loaded.
void* libraryHandle(const std::string& path, std::string& error)
{
    LoadedLibraries& table = loaded();
    std::lock_guard lock(table.mutex);
    if (auto it = table.byPath.find(path); it != table.byPath.end())
        return it->second;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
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
    const std::optional<RegistryTree> tree = registry.read();
    if (!tree) {
        explain(why, "the class registry " + registry.path() + " could not be read");
        return REGDB_E_CLASSNOTREG;
    }
    const std::optional<std::string> path = tree->value("CLSID\\" + clsidText + "\\InprocServer32");
    if (!path || path->empty()) {
        explain(why, "class " + clsidText + " is not registered");
        return REGDB_E_CLASSNOTREG;
    }

    std::string error;
    void* handle = libraryHandle(*path, error);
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
