#pragma once
// One call to the running program over the session bus, as veldoran-dde and
// veldoran-web make it: a method of the program's object with one text
// argument, waited for with a time-out, on a private connection of the
// caller's, so that nothing of another library's use of the bus is shared.
// Plain libdbus-1, no toolkit.
//
// Failures are one line each, in the words veldoran-dde prints: "no VELDORAN
// is running", "VELDORAN did not answer within 5 s", "no session bus".

#include "remote/status/StatusReply.h"

#include <dbus/dbus.h>

#include <memory>
#include <string>

namespace remote {

struct MessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using MessagePtr = std::unique_ptr<DBusMessage, MessageUnref>;

// A private connection to the session bus, closed when it goes. One thread
// at a time uses it.
class ProgramConnection {
public:
    ProgramConnection();
    ~ProgramConnection();
    ProgramConnection(const ProgramConnection&) = delete;
    ProgramConnection& operator=(const ProgramConnection&) = delete;

    // False when there is no session bus (or it has since gone): a call then
    // answers "no session bus", and the caller may make a new connection.
    bool connected() const;
    DBusConnection* bus() const { return bus_; }

private:
    DBusConnection* bus_ = nullptr;
};

// What became of one call.
struct ProgramAnswer {
    MessagePtr reply;      // null when none came
    std::string problem;   // one line when no reply came
    bool running = true;   // false: nothing serves the service
};

// Calls `method` of `interface` on org.veldoran.<service>, object /<topic>,
// with the one text `argument` (valid UTF-8), and waits at most `timeoutMs`
// for the reply. `service` and `topic` are name elements the caller checked.
ProgramAnswer callProgram(ProgramConnection& connection, const std::string& service, const std::string& topic,
                          const char* interface, const char* method, const std::string& argument, int timeoutMs);

// The properties of org.veldoran.Status, read with GetAll.
struct StatusReading {
    bool read = false;     // values holds the reply's properties
    bool running = true;   // false: nothing serves the service
    std::string problem;   // one line when not read ("VELDORAN answered with no status")
    StatusValues values;
};

StatusReading readProgramStatus(ProgramConnection& connection, const std::string& service,
                                const std::string& topic, int timeoutMs);

} // namespace remote
