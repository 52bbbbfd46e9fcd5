#pragma once
// Creating objects by class identifier, as a container does.
//
// The class registry names the in-process server of a class
// (CLSID\{...}\InprocServer32); the library is loaded with dlopen, its exported
// DllGetClassObject gives the class factory, and the factory creates the object.
// Loaded libraries stay loaded until freeUnusedLibraries finds that their
// DllCanUnloadNow allows it.

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/Interfaces.h"

#include <string>

namespace automation {

// The four exports of an in-process server, as C symbols.
using DllGetClassObjectFn = HRESULT (*)(const CLSID* clsid, const IID* iid, void** out);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();

// REGDB_E_CLASSNOTREG when the class has no in-process server entry (or the
// registry cannot be read or may not be trusted), CO_E_DLLNOTFOUND when its
// library cannot be loaded or may not be (FileTrust.h: a library that is no
// absolute path, or that someone but this user and root could have changed,
// is never loaded, and a line at warning priority on the debug channel says
// why), CO_E_ERRORINDLL when the library lacks DllGetClassObject; otherwise
// what the library returned. `why` (optional) receives a one-line
// explanation of a failure.
HRESULT getClassObject(const CLSID& clsid, const IID& iid, void** out, std::string* why = nullptr,
                       const ClassRegistry& registry = ClassRegistry());

HRESULT createInstance(const CLSID& clsid, const IID& iid, void** out, std::string* why = nullptr,
                       const ClassRegistry& registry = ClassRegistry());

// ProgID to CLSID through the registry ("TOLVENCO.Peltavox" -> {...}).
std::optional<CLSID> clsidFromProgId(std::string_view progId, const ClassRegistry& registry = ClassRegistry());

// Unloads every library loaded by getClassObject whose DllCanUnloadNow says S_OK.
// Returns how many were unloaded.
int freeUnusedLibraries();
} // namespace automation
