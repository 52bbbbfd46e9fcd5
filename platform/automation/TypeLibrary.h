#pragma once
// A type library: the description of a server's interfaces and classes, kept as
// data in the server and registered with its classes. Names are found in it
// without regard to case, as automation clients expect.

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Types.h"
#include "platform/automation/Variant.h"

#include <cstdint>
#include <string>
#include <vector>

namespace automation {

enum class MemberKind { Property, Method };

struct MemberDesc {
    std::string name;
    DISPID dispid = 0;
    MemberKind kind = MemberKind::Property;
    // A property's type, or a method's result (Empty: no result).
    VarType type = VarType::Empty;
    std::string helpString;
};

struct InterfaceDesc {
    std::string name;
    IID iid;
    std::string helpString;
    std::vector<MemberDesc> members;

    const MemberDesc* find(DISPID dispid) const;
    const MemberDesc* find(std::string_view name) const; // case-insensitive
};

struct CoClassDesc {
    std::string name;
    CLSID clsid;
    std::string helpString;
    int defaultInterface = -1; // index into TypeLibrary::interfaces
    int defaultSource = -1;
};

struct TypeLibrary {
    GUID libid;
    std::string name;
    std::uint16_t majorVersion = 1;
    std::uint16_t minorVersion = 0;
    std::string helpString;
    std::vector<std::string> imports; // names of the standard libraries it imports
    std::vector<InterfaceDesc> interfaces;
    std::vector<CoClassDesc> classes;

    const InterfaceDesc* findInterface(const IID& iid) const;
    std::string versionText() const; // "1.0"
};

// Writes the entries of a type library (TypeLib\{libid}\major.minor with its help
// string, the path of the library holding it, FLAGS and HELPDIR; Interface\{iid}
// for each of its interfaces) or removes them. False when the registry could
// not be changed.
bool registerTypeLibrary(const TypeLibrary& library, const std::string& modulePath,
                         const ClassRegistry& registry = ClassRegistry());
bool unregisterTypeLibrary(const TypeLibrary& library, const ClassRegistry& registry = ClassRegistry());

} // namespace automation
