// The type library's look-ups, and its entries in the class registry.

#include "platform/automation/TypeLibrary.h"

#include "platform/ascii/AsciiText.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Creation.h"

namespace automation {

// Scans in declaration order, so the first entry wins if two share a DISPID. The pointer refers
// into `members` and goes stale when that vector is changed; null means no match.
const MemberDesc* InterfaceDesc::find(DISPID dispid) const
{
    for (const MemberDesc& m : members)
        if (m.dispid == dispid)
            return &m;
    return nullptr;
}

// Same scan by name, ignoring ASCII case only; bytes outside ASCII get no locale-aware folding.
const MemberDesc* InterfaceDesc::find(std::string_view memberName) const
{
    for (const MemberDesc& m : members)
        if (ascii::equalNoCase(m.name, memberName))
            return &m;
    return nullptr;
}

const InterfaceDesc* TypeLibrary::findInterface(const IID& iid) const
{
    for (const InterfaceDesc& i : interfaces)
        if (i.iid == iid)
            return &i;
    return nullptr;
}

std::string TypeLibrary::versionText() const
{
    return std::to_string(majorVersion) + "." + std::to_string(minorVersion);
}

namespace {

std::string libraryKey(const TypeLibrary& library)
{
    return "TypeLib\\" + formatGuid(library.libid);
}

std::string interfaceKey(const InterfaceDesc& iface)
{
    return "Interface\\" + formatGuid(iface.iid);
}

// The folder that holds the module, as its help folder.
std::string folderOf(const std::string& path)
{
    // "/opt/app/server.so" gives "/opt/app", "/server.so" keeps the root as "/", and a bare
    // "server.so" gives ".".
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

bool registerTypeLibrary(const TypeLibrary& library, const std::string& modulePath, const ClassRegistry& registry)
{
    const std::string version = libraryKey(library) + "\\" + library.versionText();
    const std::string libid = formatGuid(library.libid);
    // edit() is not const, but a registry object is only a path: a copy edits the same file.
    ClassRegistry target(registry.path());
    // An interface key holds only the IID, with no library version, so registering takes the entry
    // over from whichever library held it. The libid stored under its TypeLib subkey is what
    // unregisterTypeLibrary later reads to decide ownership.
    return target.edit([&](RegistryTree& tree) {
        tree.setValue(version, "", library.helpString);
        tree.setValue(version + "\\0\\linux", "", modulePath);
        tree.setValue(version + "\\FLAGS", "", "0");
        tree.setValue(version + "\\HELPDIR", "", folderOf(modulePath));
        for (const InterfaceDesc& iface : library.interfaces) {
            const std::string key = interfaceKey(iface);
            tree.setValue(key, "", iface.name);
            tree.setValue(key + "\\TypeLib", "", libid);
            tree.setValue(key + "\\TypeLib", "Version", library.versionText());
        }
    });
}

bool unregisterTypeLibrary(const TypeLibrary& library, const ClassRegistry& registry)
{
    const std::string root = libraryKey(library);
    ClassRegistry target(registry.path());
    return target.edit([&](RegistryTree& tree) {
        // Removes this version's subtree alone. The libid key goes only once no subkey is left, so
        // with 1.0 and 2.0 registered, removing 1.0 keeps the root and 2.0.
        tree.deleteTree(root + "\\" + library.versionText());
        if (tree.subkeys(root).empty())
            tree.deleteTree(root);
        for (const InterfaceDesc& iface : library.interfaces) {
            // An interface that another library has registered since is left to it.
            const std::string key = interfaceKey(iface);
            const std::optional<std::string> owner = tree.value(key + "\\TypeLib");
            const std::optional<GUID> ownerId = owner ? parseGuid(*owner) : std::nullopt;
            // An entry with no recorded owner is deleted, as is one naming this libid. An owner
            // that does not parse is kept, since it cannot be shown to be this library. Comparing
            // parsed GUIDs rather than text makes braces irrelevant.
            if (!owner || (ownerId && *ownerId == library.libid))
                tree.deleteTree(key);
        }
    });
}

} // namespace automation
