/*
 * Carries one blocking method call to the program and turns each way it can fail into a one-line
 * problem. callProgram() needs a connected ProgramConnection, builds the message, waits, and hands
 * back either the reply or the problem. readProgramStatus() puts a GetAll call on top of it and
 * lets readStatus() unpack the reply.
 */
#include "remote/status/ProgramCall.h"

#include "remote/bus/BusNames.h"
#include "remote/status/PrintableText.h"

#include <string_view>

namespace remote {

namespace {

// One line for an error the bus or the program answered with.
std::string describeError(const DBusError& error, const std::string& service, const std::string& topic,
                          int timeoutMs)
{
    // An error that was never set has a null name, from which a string_view must not be built.
    const std::string_view name = error.name ? error.name : "";
    const auto is = [&](const char* which) { return name == which; };
    if (is(DBUS_ERROR_SERVICE_UNKNOWN) || is(DBUS_ERROR_NAME_HAS_NO_OWNER))
        return "no " + service + " is running";
    if (is(DBUS_ERROR_UNKNOWN_OBJECT) || is(DBUS_ERROR_UNKNOWN_INTERFACE) || is(DBUS_ERROR_UNKNOWN_METHOD))
        return service + " serves no topic " + topic;
    // A time-out of 5000 reads "5 s", one of 1500 reads "1500 ms", so nothing is rounded.
    if (is(DBUS_ERROR_NO_REPLY) || is(DBUS_ERROR_TIMEOUT) || is(DBUS_ERROR_TIMED_OUT))
        return service + " did not answer within "
               + (timeoutMs % 1000 == 0 ? std::to_string(timeoutMs / 1000) + " s" : std::to_string(timeoutMs) + " ms");
    if (is(DBUS_ERROR_DISCONNECTED))
        return "no session bus";
    // The message comes from the other side and may hold line breaks; simplified() folds them so
    // that the problem stays one line.
    return std::string(name) + ": " + simplified(error.message ? error.message : "");
}

} // namespace

ProgramConnection::ProgramConnection()
{
    DBusError error;
    dbus_error_init(&error);
    bus_ = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    // The reason is dropped here: a failure leaves bus_ null, which connected() reports.
    dbus_error_free(&error);
    // A bus that goes away must not end the caller's process.
    if (bus_)
        dbus_connection_set_exit_on_disconnect(bus_, FALSE);
}

ProgramConnection::~ProgramConnection()
{
    if (bus_) {
        // libdbus wants a private connection closed by its owner before the last reference goes.
        dbus_connection_close(bus_);
        dbus_connection_unref(bus_);
    }
}

bool ProgramConnection::connected() const
{
    return bus_ && dbus_connection_get_is_connected(bus_);
}

ProgramAnswer callProgram(ProgramConnection& connection, const std::string& service, const std::string& topic,
                          const char* interface, const char* method, const std::string& argument, int timeoutMs)
{
    ProgramAnswer answer;
    if (!connection.connected()) {
        answer.problem = "no session bus";
        return answer;
    }
    const std::string busName = std::string(kBusNamePrefix) + service;
    const std::string path = "/" + topic;
    MessagePtr message(dbus_message_new_method_call(busName.c_str(), path.c_str(), interface, method));
    // libdbus takes the address of a char pointer for a string argument, hence the named variable.
    const char* text = argument.c_str();
    if (!message || !dbus_message_append_args(message.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID)) {
        answer.problem = "out of memory";
        return answer;
    }
    DBusError error;
    dbus_error_init(&error);
    // An error reply from the other side also comes back as null with `error` filled, so a reply
    // held here is a real method return.
    answer.reply.reset(dbus_connection_send_with_reply_and_block(connection.bus(), message.get(), timeoutMs, &error));
    if (!answer.reply) {
        answer.problem = describeError(error, service, topic, timeoutMs);
        // Just these two errors mean that nobody owns the bus name. After a time-out or an unknown
        // object `running` stays true, as it does without a session bus.
        answer.running = !(dbus_error_has_name(&error, DBUS_ERROR_SERVICE_UNKNOWN)
                           || dbus_error_has_name(&error, DBUS_ERROR_NAME_HAS_NO_OWNER));
    }
    dbus_error_free(&error);
    return answer;
}

StatusReading readProgramStatus(ProgramConnection& connection, const std::string& service,
                                const std::string& topic, int timeoutMs)
{
    StatusReading reading;
    const ProgramAnswer answer =
        callProgram(connection, service, topic, DBUS_INTERFACE_PROPERTIES, "GetAll", kStatusInterface, timeoutMs);
    reading.running = answer.running;
    if (!answer.reply) {
        reading.problem = answer.problem;
        return reading;
    }
    reading.read = readStatus(answer.reply.get(), reading.values);
    if (!reading.read)
        reading.problem = service + " answered with no status";
    return reading;
}

} // namespace remote
