#pragma once
// The values of a GetAll reply of org.veldoran.Status, as veldoran-dde reads
// them, and the NAME=VALUE lines --status prints of them.

#include <dbus/dbus.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace remote {

// One property's value with its bus type; the member of that type holds it
// (u and t in `whole`, x in `signedWhole`).
struct StatusValue {
    // DBUS_TYPE_BOOLEAN, _STRING, _INT64, _UINT64, _UINT32, _DOUBLE, or
    // DBUS_TYPE_ARRAY for an array of strings; DBUS_TYPE_INVALID for any other
    // type, which no status property has.
    int type = DBUS_TYPE_INVALID;
    bool truth = false;
    std::int64_t signedWhole = 0;
    std::uint64_t whole = 0;
    double number = 0;
    std::string text;               // as the bus carried it: valid UTF-8
    std::vector<std::string> texts; // as the bus carried them
};

using StatusValues = std::map<std::string, StatusValue>;

// The properties of a GetAll reply (a{sv}) by name; false when the reply has
// another shape.
bool readStatus(DBusMessage* reply, StatusValues& values);

// One NAME=VALUE line for each property of kStatusProperties (remote/bus/
// BusNames.h) that `values` has with a known type, in that order: truth
// values as true or false, numbers in decimal, Peak with two decimals and a
// point, texts as printable() shows them, an array's texts so and joined by
// ',' (nothing when it is empty).
std::string statusLines(const StatusValues& values);

} // namespace remote
