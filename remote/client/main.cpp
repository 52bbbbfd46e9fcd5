// veldoran-dde: sends one command to the running VELDORAN over the session bus,
// for scripts and schedulers, prints its status, or judges it for monitoring.
//
//   veldoran-dde [--service NAME] [--topic NAME] COMMAND
//   veldoran-dde [--service NAME] [--topic NAME] --status
//   veldoran-dde [--service NAME] [--topic NAME] --check [-w SECONDS] [-c SECONDS]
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
// (org.freedesktop.DBus.Properties.GetAll) and prints them as statusLines()
// (remote/status/StatusReply.h) has them. Exit status 0 when printed, 1 (with
// the same lines as a command's) when the status could not be read.
//
// --check reads the same properties and prints one line on standard output
// with the exit status of the monitoring plugins' convention, as checkStatus()
// (remote/client/StatusCheck.h) judges them: 0 OK, 1 WARNING, 2 CRITICAL,
// 3 UNKNOWN. -w and -c (whole seconds, defaults 30 and 300, -c not below -w)
// are its silence thresholds. A usage error of --check is the convention's,
// exit status 3: one line saying why and the --check usage on standard error.
//
// The usage line shows the command form only, unchanged for the scripts that
// may compare it. --help (or -h) and --version, before any "--", answer on
// standard output with exit status 0 and send nothing.
//
// A scheduler starts it once per command, so it is written on the bus library
// itself, without a toolkit to start: one connection, one call, done.

#include "remote/bus/BusNames.h"
#include "remote/client/StatusCheck.h"
#include "remote/status/PrintableText.h"
#include "remote/status/ProgramCall.h"
#include "remote/status/StatusReply.h"

#include <dbus/dbus.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using remote::printable;

constexpr int kDelivered = 0;
constexpr int kNotDelivered = 1;
constexpr int kUsageError = 2;
constexpr int kCheckUsageError = int(remote::CheckState::Unknown);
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
constexpr const char* kCheckSynopsis = "veldoran-dde [--service NAME] [--topic NAME] --check [-w SECONDS] [-c SECONDS]\n";

int usage()
{
    std::fputs(kUsageLine, stderr);
    return kUsageError;
}

int checkUsage(const std::string& why)
{
    fail(kCheckUsageError, why);
    std::fprintf(stderr, "usage: %s", kCheckSynopsis);
    return kCheckUsageError;
}

int help()
{
    std::fputs(kUsageLine, stdout);
    std::printf("       veldoran-dde [--service NAME] [--topic NAME] --status\n"
                "       %s"
                "       veldoran-dde --help | --version\n"
                "Sends COMMAND (STARTRECORD, STOPRECORD, STARTPLAY or STOPPLAY) to the running VELDORAN\n"
                "over the session bus, prints its status, one NAME=VALUE line each, or checks it as a\n"
                "monitoring plugin (Nagios, Icinga, Zabbix) does.\n"
                "  --service NAME  the program's service: bus name %s<NAME> (default %s)\n"
                "  --topic NAME    the topic: object /<NAME> (default %s)\n"
                "  --status        prints the status instead of sending a command\n"
                "  --check         prints one line such as\n"
                "                  VELDORAN OK - recording to C:, peak -12.3 dBFS, silent 0 s | peak=-12.3dB ...\n"
                "  -w SECONDS      with --check: WARNING once the input is silent that long (default 30)\n"
                "  -c SECONDS      with --check: CRITICAL once it is silent that long (default 300),\n"
                "                  not below -w\n"
                "  --              ends the options, so that a command may begin with '-'\n"
                "Exit status: 0 delivered (or the status printed), 1 not delivered, 2 a usage error\n"
                "or a bad name.\n"
                "With --check: 0 OK; 1 WARNING: an alarm other than stopped raised, or silent -w\n"
                "seconds; 2 CRITICAL: no VELDORAN running, not recording, the alarm stopped raised,\n"
                "no audio reaching the log, or silent -c seconds; 3 UNKNOWN: the status could not be\n"
                "read (no session bus, no answer within 5 s, a reply of another shape) or a usage\n"
                "error.\n",
                kCheckSynopsis, remote::kBusNamePrefix, remote::kServiceName,
                remote::kTopic);
    return kDelivered;
}

int version()
{
    std::printf("veldoran-dde %s\n", VELDORAN_VERSION);
    return kDelivered;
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

enum class Mode { Command, Status, Check };

struct Request {
    std::string service = remote::kServiceName;
    std::string topic = remote::kTopic;
    std::string command;
    Mode mode = Mode::Command;
    remote::CheckThresholds thresholds;
};

// What the arguments ask before the options have ended: --help and --version
// answer whatever else stands beside them; --check makes a usage error the
// plugin convention's.
enum class Question { None, Help, Version, Check };

Question question(int argc, char** argv)
{
    Question asked = Question::None;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            break;
        if (arg == "--help" || arg == "-h")
            return Question::Help;
        if (arg == "--version")
            return Question::Version;
        if (arg == "--check")
            asked = Question::Check;
        if (arg == "--service" || arg == "--topic" || arg == "-w" || arg == "-c")
            ++i; // the value may be any text
    }
    return asked;
}

// A threshold in whole seconds, as SilentSeconds counts them: digits only.
bool parseSeconds(std::string_view text, std::uint32_t& seconds)
{
    if (text.empty() || text.size() > 10)
        return false;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + std::uint64_t(c - '0');
    }
    if (value > UINT32_MAX)
        return false;
    seconds = std::uint32_t(value);
    return true;
}

// Fills `request` from the arguments; on a usage error, why. "--" ends the
// options, so a command may begin with '-'. --status and --check take the
// place of the command; -w and -c belong to --check.
std::string parse(int argc, char** argv, Request& request)
{
    bool haveCommand = false;
    bool optionsEnded = false;
    bool thresholdGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "--status" || arg == "--check")) {
            if (haveCommand)
                return "only one of COMMAND, --status and --check";
            request.mode = arg == "--status" ? Mode::Status : Mode::Check;
            haveCommand = true;
        } else if (!optionsEnded && (arg == "--service" || arg == "--topic")) {
            if (i + 1 >= argc)
                return std::string(arg) + " needs a name";
            (arg == "--service" ? request.service : request.topic) = argv[++i];
        } else if (!optionsEnded && (arg == "-w" || arg == "-c")) {
            if (i + 1 >= argc)
                return std::string(arg) + " needs a number of seconds";
            const std::string_view value = argv[++i];
            if (!parseSeconds(value, arg == "-w" ? request.thresholds.warning : request.thresholds.critical))
                return std::string(arg) + " takes a whole number of seconds, not \"" + printable(value) + "\"";
            thresholdGiven = true;
        } else if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
            return "unknown option " + printable(arg);
        } else if (haveCommand) {
            return "only one of COMMAND, --status and --check";
        } else {
            request.command = arg;
            haveCommand = true;
        }
    }
    if (!haveCommand)
        return "no COMMAND";
    if (thresholdGiven && request.mode != Mode::Check)
        return "-w and -c belong to --check";
    if (request.thresholds.critical < request.thresholds.warning)
        return "-c " + std::to_string(request.thresholds.critical) + " is below -w " +
               std::to_string(request.thresholds.warning);
    return {};
}

// Sends the request's call (the command, or the status's GetAll) and waits
// for its reply, on a connection of its own: nothing of it outlives the call.
remote::ProgramAnswer call(const Request& request)
{
    remote::ProgramConnection connection;
    const bool status = request.mode != Mode::Command;
    return status ? remote::callProgram(connection, request.service, request.topic, DBUS_INTERFACE_PROPERTIES,
                                        "GetAll", remote::kStatusInterface, kCallTimeoutMs)
                  : remote::callProgram(connection, request.service, request.topic, remote::kDdeInterface,
                                        "Execute", remote::validUtf8(request.command), kCallTimeoutMs);
}

// The exit status of the request carried out; its output printed.
int carryOut(const Request& request)
{
    const remote::ProgramAnswer answer = call(request);
    remote::StatusValues values;
    const bool read = answer.reply && readStatus(answer.reply.get(), values);
    const std::string noStatus = request.service + " answered with no status";
    switch (request.mode) {
    case Mode::Command:
        return answer.reply ? kDelivered : fail(kNotDelivered, answer.problem);
    case Mode::Status:
        if (!answer.reply)
            return fail(kNotDelivered, answer.problem);
        if (!read)
            return fail(kNotDelivered, noStatus);
        std::fputs(remote::statusLines(values).c_str(), stdout);
        return kDelivered;
    case Mode::Check:
        break;
    }
    const remote::CheckResult result =
        read ? remote::checkStatus(values, request.thresholds, request.service)
             : remote::checkUnread(answer.running, answer.reply ? noStatus : answer.problem);
    std::printf("%s\n", result.line.c_str());
    return int(result.state);
}

} // namespace

int main(int argc, char** argv)
{
    const Question asked = question(argc, argv);
    switch (asked) {
    case Question::Help:
        return help();
    case Question::Version:
        return version();
    case Question::None:
    case Question::Check:
        break;
    }
    const int usageError = asked == Question::Check ? kCheckUsageError : kUsageError;
    Request request;
    if (const std::string why = parse(argc, argv, request); !why.empty())
        return asked == Question::Check ? checkUsage(why) : usage();
    if (!isNameElement(request.service, false))
        return fail(usageError, "bad service name \"" + printable(request.service) +
                                    "\": letters, digits and _ only, not beginning with a digit");
    if (std::strlen(remote::kBusNamePrefix) + request.service.size() > kMaxBusNameLength)
        return fail(usageError, "bad service name \"" + printable(request.service) + "\": longer than " +
                                    std::to_string(kMaxBusNameLength - std::strlen(remote::kBusNamePrefix)) +
                                    " characters");
    if (!isNameElement(request.topic, true))
        return fail(usageError, "bad topic name \"" + printable(request.topic) + "\": letters, digits and _ only");
    return carryOut(request);
}
