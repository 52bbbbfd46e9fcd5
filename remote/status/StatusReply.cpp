/*
 * Unpacks a GetAll reply into a map of typed values and prints that map as text. readStatus()
 * walks the array of dictionary entries and has readValue() copy each variant, so the values do
 * not depend on the message afterwards. The type stored with a value is what printValue() later
 * goes by to pick the member to print. statusLines() takes its order from kStatusProperties, not
 * from the reply.
 */
#include "remote/status/StatusReply.h"

#include "remote/bus/BusNames.h"
#include "remote/status/PrintableText.h"

#include <cstdio>

namespace remote {

namespace {

// `type` is set last, once the value has been read: the early returns leave it DBUS_TYPE_INVALID,
// and the property is kept in the map but not printed.
StatusValue readValue(DBusMessageIter& variant)
{
    StatusValue value;
    const int type = dbus_message_iter_get_arg_type(&variant);
    switch (type) {
    case DBUS_TYPE_BOOLEAN: {
        // libdbus writes a 32-bit dbus_bool_t, too wide for the bool member, so it goes through a
        // local.
        dbus_bool_t truth = FALSE;
        dbus_message_iter_get_basic(&variant, &truth);
        value.truth = truth;
        break;
    }
    case DBUS_TYPE_STRING: {
        const char* text = "";
        dbus_message_iter_get_basic(&variant, &text);
        // The pointer belongs to the message; the assignment copies the text out of it.
        value.text = text;
        break;
    }
    case DBUS_TYPE_INT64: {
        dbus_int64_t number = 0;
        dbus_message_iter_get_basic(&variant, &number);
        value.signedWhole = number;
        break;
    }
    case DBUS_TYPE_UINT64: {
        dbus_uint64_t number = 0;
        dbus_message_iter_get_basic(&variant, &number);
        value.whole = number;
        break;
    }
    case DBUS_TYPE_UINT32: {
        dbus_uint32_t number = 0;
        dbus_message_iter_get_basic(&variant, &number);
        value.whole = number;
        break;
    }
    case DBUS_TYPE_DOUBLE:
        dbus_message_iter_get_basic(&variant, &value.number);
        break;
    case DBUS_TYPE_ARRAY: {
        // The element type comes from the signature, so an empty array of strings passes and
        // yields an empty `texts` with a known type.
        if (dbus_message_iter_get_element_type(&variant) != DBUS_TYPE_STRING)
            return value;
        DBusMessageIter items;
        dbus_message_iter_recurse(&variant, &items);
        for (; dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRING; dbus_message_iter_next(&items)) {
            const char* text = "";
            dbus_message_iter_get_basic(&items, &text);
            value.texts.emplace_back(text);
        }
        break;
    }
    default:
        return value;
    }
    value.type = type;
    return value;
}

// The value as --status prints it; false for a type no property has.
bool printValue(const StatusValue& value, std::string& out)
{
    // A 64-bit integer needs at most 20 characters; a very large double is cut to 63 by snprintf.
    char number[64];
    switch (value.type) {
    case DBUS_TYPE_BOOLEAN:
        out = value.truth ? "true" : "false";
        return true;
    case DBUS_TYPE_STRING:
        out = printable(value.text);
        return true;
    case DBUS_TYPE_ARRAY:
        out.clear();
        for (const std::string& text : value.texts)
            out += (out.empty() ? "" : ",") + printable(text);
        return true;
    case DBUS_TYPE_INT64:
        std::snprintf(number, sizeof number, "%lld", static_cast<long long>(value.signedWhole));
        break;
    case DBUS_TYPE_UINT64:
    case DBUS_TYPE_UINT32:
        std::snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(value.whole));
        break;
    case DBUS_TYPE_DOUBLE:
        // The program never sets a locale: printf's is "C", with a point.
        std::snprintf(number, sizeof number, "%.2f", value.number);
        break;
    default:
        return false;
    }
    out = number;
    return true;
}

} // namespace

// Entries are stored as they are met, so `values` may already hold some when a later one makes
// this return false. The map is not cleared first, and a name that comes twice keeps its last
// value.
bool readStatus(DBusMessage* reply, StatusValues& values)
{
    DBusMessageIter args;
    DBusMessageIter entries;
    // An empty dictionary still has this signature: it gives true and adds nothing.
    if (!dbus_message_iter_init(reply, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(&args) != DBUS_TYPE_DICT_ENTRY)
        return false;
    dbus_message_iter_recurse(&args, &entries);
    for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&entries)) {
        DBusMessageIter entry;
        DBusMessageIter variant;
        const char* name = "";
        dbus_message_iter_recurse(&entries, &entry);
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING)
            return false;
        dbus_message_iter_get_basic(&entry, &name);
        // Moves from the entry's key to its value, which must be a variant before it can be
        // opened.
        if (!dbus_message_iter_next(&entry) || dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT)
            return false;
        dbus_message_iter_recurse(&entry, &variant);
        values[name] = readValue(variant);
    }
    return true;
}

std::string statusLines(const StatusValues& values)
{
    std::string lines;
    for (const char* name : kStatusProperties) {
        const auto found = values.find(name);
        std::string text;
        // A property that is absent or of an unknown type gets no line, while an empty string or
        // array prints as "NAME=".
        if (found != values.end() && printValue(found->second, text))
            lines += std::string(name) + "=" + text + "\n";
    }
    return lines;
}

} // namespace remote
