#pragma once
// An in-process server's own registration: its DllRegisterServer or
// DllUnregisterServer run as an installer runs it, and a container's way of
// registering the server it ships with when the class registry has lost it.

#include "platform/automation/Types.h"

#include <string>
#include <string_view>

namespace automation {

// Loads the library at `library` and calls its export `exportName`
// ("DllRegisterServer" or "DllUnregisterServer"), then lets the library go.
// CO_E_DLLNOTFOUND when it cannot be loaded, CO_E_ERRORINDLL when it lacks the
// export (`why`, optional, says which); otherwise what the export returned.
HRESULT callRegistrationExport(const std::string& library, const char* exportName, std::string* why = nullptr);

enum class SelfRegistration {
    AlreadyRegistered, // the registry names a library for the class that exists: left as it is
    Registered,        // it named none, or one that is gone: `library` registered itself
    Refused,           // `library` is missing or no regular file: nothing loaded, nothing changed
    Failed,            // the registry could not be read, or the library's registration failed
};

// Registers `library`, the server of `clsid`, in the user's class registry
// when the registry names no library for `clsid` or names a file that no
// longer exists; a registration someone made, of a library that is there, is
// never replaced. Every outcome but AlreadyRegistered is a line at warning
// priority on the debug channel that begins with `what` (as "The capture
// control") and names the library.
//
// `library` must be an absolute path, since the server registers the path it
// was loaded from. Something other than a regular file is refused before it
// is loaded: a FIFO would block the loader, a folder is no library.
SelfRegistration registerWhereMissing(const CLSID& clsid, const std::string& library, std::string_view what);

} // namespace automation
