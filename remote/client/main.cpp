// veldoran-dde: sends one command to the running VELDORAN over the session bus,
// for scripts and schedulers, or prints its status for monitoring.
//
//   veldoran-dde [--service NAME] [--topic NAME] COMMAND
//   veldoran-dde [--service NAME] [--topic NAME] --status
//   veldoran-dde --help | --version
//
// The request goes to the bus name org.veldoran.<service>, object /<topic>,
// method org.veldoran.Dde.Execute, and the program replies as soon as it has the
// command, before carrying it out. Exit status: 0 when the program received the
// command (whether or not the text is one it knows), 1 when it could not be
// delivered (no session bus, no program serving the service or topic, no answer
// within 5 s), 2 for a usage error or a bad name. Every failure is one line on
// standard error.
//
// --status reads the properties of org.veldoran.Status from the same object
// (org.freedesktop.DBus.Properties.GetAll) and prints one NAME=VALUE line for
// each, in the order of kStatusProperties: truth values as true or false,
// numbers in decimal, Peak with two decimals and a point, texts as they are
// but for control characters, which show as '?'. Exit status 0 when printed,
// 1 (with the same lines as a command's) when the status could not be read.
// The usage line shows the command form only, unchanged for the scripts that
// may compare it. --help (or -h) and --version, before any "--", answer on
// standard output with exit status 0 and send nothing.
//
// A scheduler starts it once per command, so it is written on the bus library
// itself, without a toolkit to start: one connection, one call, done.

#include "remote/bus/BusNames.h"

#include <dbus/dbus.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace {

constexpr int kDelivered = 0;
constexpr int kNotDelivered = 1;
constexpr int kUsageError = 2;
constexpr int kCallTimeoutMs = 5000;
// The whole bus name may hold at most 255 characters.
constexpr std::size_t kMaxBusNameLength = 255;

int fail(int status, const std::string& line)
{
    std::fprintf(stderr, "veldoran-dde: %s\n", line.c_str());
    return status;
}

// The usage line, the first of --help's too.
constexpr const char* kUsageLine = "usage: veldoran-dde [--service NAME] [--topic NAME] COMMAND\n";

int usage()
{
    std::fputs(kUsageLine, stderr);
    return kUsageError;
}

int help()
{
    std::fputs(kUsageLine, stdout);
    std::printf("       veldoran-dde [--service NAME] [--topic NAME] --status\n"
                "       veldoran-dde --help | --version\n"
                "Sends COMMAND (STARTRECORD, STOPRECORD, STARTPLAY or STOPPLAY) to the running VELDORAN\n"
                "over the session bus, or prints its status, one NAME=VALUE line each.\n"
                "  --service NAME  the program's service: bus name %s<NAME> (default %s)\n"
                "  --topic NAME    the topic: object /<NAME> (default %s)\n"
                "  --status        prints the status instead of sending a command\n"
                "  --              ends the options, so that a command may begin with '-'\n"
                "Exit status: 0 delivered (or the status printed), 1 not delivered, 2 a usage error\n"
                "or a bad name.\n",
                remote::kBusNamePrefix, remote::kServiceName, remote::kTopic);
    return kDelivered;
}

int version()
{
    std::printf("veldoran-dde %s\n", VELDORAN_VERSION);
    return kDelivered;
}

// The length of the UTF-8 sequence at the start of `text`, 0 when it is none
// (a stray byte, a truncated or overlong sequence, a surrogate, beyond U+10FFFF).
std::size_t utf8SequenceLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return length;
}

// The text as the bus can carry it: valid UTF-8, each byte that is not part of
// a valid sequence replaced by U+FFFD. An argument in another encoding is then
// no command the program knows, as it was not one before.
std::string validUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = utf8SequenceLength(text);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return out;
}

// A refused name as shown in the message: control characters (C0, DEL and C1)
// would break the one line, so each shows as '?'.
std::string printable(std::string_view name)
{
    const std::string text = validUtf8(name);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            out += '?';
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            out += '?';
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A name element of a bus name or an object path, restricted to letters, digits
// and '_' so that one name means one element; a bus name element may not begin
// with a digit.
bool isNameElement(std::string_view name, bool digitMayLead)
{
    if (name.empty())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && (digitMayLead || i > 0)))
            return false;
    }
    return true;
}

struct Request {
    std::string service = remote::kServiceName;
    std::string topic = remote::kTopic;
    std::string command;
    bool status = false; // --status: print the status instead of a command
};

// What the arguments ask before the options have ended: --help and --version
// answer whatever else stands beside them.
enum class Question { None, Help, Version };

Question question(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            break;
        if (arg == "--help" || arg == "-h")
            return Question::Help;
        if (arg == "--version")
            return Question::Version;
        if (arg == "--service" || arg == "--topic")
            ++i; // the name may be any text
    }
    return Question::None;
}

// Fills `request` from the arguments; false on a usage error. "--" ends the
// options, so a command may begin with '-'. --status takes the place of the
// command.
bool parse(int argc, char** argv, Request& request)
{
    bool haveCommand = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--status") {
            if (haveCommand)
                return false;
            request.status = haveCommand = true;
        } else if (!optionsEnded && (arg == "--service" || arg == "--topic")) {
            if (i + 1 >= argc)
                return false;
            (arg == "--service" ? request.service : request.topic) = argv[++i];
        } else if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
            return false;
        } else if (haveCommand) {
            return false;
        } else {
            request.command = arg;
            haveCommand = true;
        }
    }
    return haveCommand;
}

// Blanks of any kind at either end removed, runs of them inside made one space.
std::string simplified(std::string_view text)
{
    std::string out;
    bool blank = false;
    for (const char c : text) {
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// One line for an error the bus or the program answered with.
std::string describeError(const DBusError& error, const Request& request)
{
    const std::string_view name = error.name ? error.name : "";
    const auto is = [&](const char* which) { return name == which; };
    if (is(DBUS_ERROR_SERVICE_UNKNOWN) || is(DBUS_ERROR_NAME_HAS_NO_OWNER))
        return "no " + request.service + " is running";
    if (is(DBUS_ERROR_UNKNOWN_OBJECT) || is(DBUS_ERROR_UNKNOWN_INTERFACE) || is(DBUS_ERROR_UNKNOWN_METHOD))
        return request.service + " serves no topic " + request.topic;
    if (is(DBUS_ERROR_NO_REPLY) || is(DBUS_ERROR_TIMEOUT) || is(DBUS_ERROR_TIMED_OUT))
        return request.service + " did not answer within " + std::to_string(kCallTimeoutMs / 1000) + " s";
    if (is(DBUS_ERROR_DISCONNECTED))
        return "no session bus";
    return std::string(name) + ": " + simplified(error.message ? error.message : "");
}

// One value of the status as --status prints it; false for a type that no
// status property has.
bool printValue(DBusMessageIter& variant, std::string& out)
{
    char number[64];
    switch (dbus_message_iter_get_arg_type(&variant)) {
    case DBUS_TYPE_BOOLEAN: {
        dbus_bool_t value = FALSE;
        dbus_message_iter_get_basic(&variant, &value);
        out = value ? "true" : "false";
        return true;
    }
    case DBUS_TYPE_STRING: {
        const char* value = "";
        dbus_message_iter_get_basic(&variant, &value);
        out = printable(value);
        return true;
    }
    case DBUS_TYPE_INT64: {
        dbus_int64_t value = 0;
        dbus_message_iter_get_basic(&variant, &value);
        std::snprintf(number, sizeof number, "%lld", static_cast<long long>(value));
        break;
    }
    case DBUS_TYPE_UINT64: {
        dbus_uint64_t value = 0;
        dbus_message_iter_get_basic(&variant, &value);
        std::snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(value));
        break;
    }
    case DBUS_TYPE_UINT32: {
        dbus_uint32_t value = 0;
        dbus_message_iter_get_basic(&variant, &value);
        std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(value));
        break;
    }
    case DBUS_TYPE_DOUBLE: {
        double value = 0;
        dbus_message_iter_get_basic(&variant, &value);
        // The program never sets a locale: printf's is "C", with a point.
        std::snprintf(number, sizeof number, "%.2f", value);
        break;
    }
    default:
        return false;
    }
    out = number;
    return true;
}

// The lines of a GetAll reply (a{sv}), in the order of kStatusProperties; a
// property the reply lacks has no line.
bool statusLines(DBusMessage* reply, std::string& lines)
{
    std::map<std::string, std::string> values;
    DBusMessageIter args;
    DBusMessageIter entries;
    if (!dbus_message_iter_init(reply, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY)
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
        if (!dbus_message_iter_next(&entry) || dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT)
            return false;
        dbus_message_iter_recurse(&entry, &variant);
        std::string text;
        if (printValue(variant, text))
            values[name] = text;
    }
    for (const char* name : remote::kStatusProperties) {
        const auto found = values.find(name);
        if (found != values.end())
            lines += std::string(name) + "=" + found->second + "\n";
    }
    return true;
}

// Sends the request's call (the command, or the status's GetAll) and waits
// for its reply; the exit status. A status's lines go to standard output.
int deliver(const Request& request)
{
    DBusError error;
    dbus_error_init(&error);
    // A private connection, closed here: nothing of it outlives the call.
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!bus) {
        dbus_error_free(&error);
        return fail(kNotDelivered, "no session bus");
    }
    dbus_connection_set_exit_on_disconnect(bus, FALSE);

    const std::string busName = std::string(remote::kBusNamePrefix) + request.service;
    const std::string path = "/" + request.topic;
    DBusMessage* call =
        request.status
            ? dbus_message_new_method_call(busName.c_str(), path.c_str(), DBUS_INTERFACE_PROPERTIES, "GetAll")
            : dbus_message_new_method_call(busName.c_str(), path.c_str(), remote::kDdeInterface, "Execute");
    const std::string command = request.status ? std::string(remote::kStatusInterface) : validUtf8(request.command);
    const char* text = command.c_str();
    int status = kNotDelivered;
    if (!call || !dbus_message_append_args(call, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID)) {
        status = fail(kNotDelivered, "out of memory");
    } else if (DBusMessage* reply =
                   dbus_connection_send_with_reply_and_block(bus, call, kCallTimeoutMs, &error)) {
        std::string lines;
        if (!request.status) {
            status = kDelivered;
        } else if (statusLines(reply, lines)) {
            std::fputs(lines.c_str(), stdout);
            status = kDelivered;
        } else {
            status = fail(kNotDelivered, request.service + " answered with no status");
        }
        dbus_message_unref(reply);
    } else {
        status = fail(kNotDelivered, describeError(error, request));
    }
    dbus_error_free(&error);
    if (call)
        dbus_message_unref(call);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    switch (question(argc, argv)) {
    case Question::Help:
        return help();
    case Question::Version:
        return version();
    case Question::None:
        break;
    }
    Request request;
    if (!parse(argc, argv, request))
        return usage();
    if (!isNameElement(request.service, false))
        return fail(kUsageError, "bad service name \"" + printable(request.service) +
                                     "\": letters, digits and _ only, not beginning with a digit");
    if (std::strlen(remote::kBusNamePrefix) + request.service.size() > kMaxBusNameLength)
        return fail(kUsageError, "bad service name \"" + printable(request.service) + "\": longer than " +
                                     std::to_string(kMaxBusNameLength - std::strlen(remote::kBusNamePrefix)) +
                                     " characters");
    if (!isNameElement(request.topic, true))
        return fail(kUsageError, "bad topic name \"" + printable(request.topic) + "\": letters, digits and _ only");
    return deliver(request);
}
