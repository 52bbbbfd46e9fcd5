#pragma once
// Registering an in-process server (the capture control) in a class registry
// of the test's own, as the program's installer would register it for a user.

#include <filesystem>
#include <string>

namespace testsupport {

// Points XDG_DATA_HOME at `dataHome`, where the class registry then lives, and
// runs the DllRegisterServer of the library at `library`. Empty when the server
// is registered, else why not.
std::string registerServer(const std::string& library, const std::filesystem::path& dataHome);

} // namespace testsupport
