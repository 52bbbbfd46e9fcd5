/*
 * Turns the command line into a checked ClipRequest, or into an exit status when there is nothing
 * to run. readClipCommandLine first sorts the arguments into options and positional words, then
 * joins a date with its clock, reads the two times, checks the range, and settles output and
 * format last. That order matters: --utc may follow the times it applies to, and the default name
 * needs both the range and the format. Errors are printed where they are found and end the
 * reading, so the caller has only the status to pass on.
 */
#include "archive/clip/app/ClipCommandLine.h"

#include "archive/clip/ClipTime.h"
#include "platform/ascii/AsciiText.h"

#include <cstdio>
#include <string_view>
#include <vector>

namespace clip {
namespace {

// The same value as kBadInput, so usage errors and bad input look alike to a script.
constexpr int kUsageError = 2;
constexpr std::int64_t kMicrosPerDay = 86'400'000'000LL;

constexpr const char* kUsageLine =
    "usage: veldoran-clip [--output FILE|-] [--format wav|flac] [--utc] [--strict] [--verbose] FROM (TO | +DURATION)\n";

constexpr const char* kHelp =
    "The audio of a time range as one file, from the logs of VELDORAN's archive.\n"
    "\n"
    "  -o, --output FILE  the clip's file; \"-\" writes it to standard output\n"
    "                     (default: \"clip DATE FROM-TO.wav\" in the current folder)\n"
    "  -f, --format FMT   wav or flac (default: by the output's name, else wav)\n"
    "  -u, --utc          FROM and TO, and the messages' times, are UTC\n"
    "  -s, --strict       a part of the range that no log covers fails the clip\n"
    "  -v, --verbose      names the logs taken on standard error\n"
    "  -h, --help         shows this help and ends\n"
    "      --version      shows the version and ends\n"
    "\n"
    "Times: \"2027-01-01 14:28\", \"2027-01-01T14:28:05.250\", \"14:28\" (today),\n"
    "\"yesterday 14:28\", a day alone (its midnight), with \"+01:00\" or \"Z\" for an\n"
    "offset from UTC. Local times follow the time zone (TZ); one the clock shows\n"
    "twice at the end of summer time needs --utc or an offset.\n"
    "Durations: +7m, +90s, +1h30m, +2.5s, +1d, +00:07:00. At most 31 days.\n"
    "\n"
    "A part that no log covers is digital silence of its length, one line on\n"
    "standard error each (\"gap 14:30:02.113 to 14:30:05.000 (2.887 s): no log\").\n"
    "Exit status: 0 complete, 3 complete with gaps, 1 no clip (nothing covers the\n"
    "range, a gap with --strict, or the clip could not be written), 2 usage or\n"
    "bad input.\n";

// For a command line of the wrong shape: the usage line follows the message. The missing request
// tells the caller to end with the status.
CommandLineReading usageError(const std::string& why)
{
    std::fprintf(stderr, "veldoran-clip: %s\n%s", why.c_str(), kUsageLine);
    return {std::nullopt, kUsageError};
}

// For a well-formed command line whose times or range cannot be used; the usage line would not
// help, so it is left out.
CommandLineReading badInput(const std::string& why)
{
    std::fprintf(stderr, "veldoran-clip: %s\n", why.c_str());
    return {std::nullopt, kUsageError};
}

// Looks at the shape only; whether the day exists is left to readClipTime. The length is tested
// first, which keeps the two index reads within the text.
bool isDateAlone(std::string_view text)
{
    if (ascii::equalNoCase(text, "yesterday") || ascii::equalNoCase(text, "today"))
        return true;
    return text.size() == 10 && text[4] == '-' && text[7] == '-';
}

// A whole time such as "2027-01-02T14:28" also starts with a digit and has a colon; its hyphens
// keep it from being taken as the clock of the date before it.
bool isClockAlone(std::string_view text)
{
    return !text.empty() && text[0] >= '0' && text[0] <= '9' && text.find(':') != std::string_view::npos
           && text.find('-', 1) == std::string_view::npos;
}

// "142805" or "142805.250": a name's part of a time, as HHMMSS.
std::string nameClock(const std::string& timeText)
{
    // timeText: "2027-01-01 14:28:05.250"
    std::string clock = timeText.substr(11, 2) + timeText.substr(14, 2) + timeText.substr(17, 2);
    // Whole seconds keep the short form: "14:28:05.000" gives "142805", while "14:28:05.250" gives
    // "142805.250".
    if (timeText.compare(19, 4, ".000") != 0)
        clock += timeText.substr(19, 4);
    return clock;
}

} // namespace

// The second date appears only when it differs: 14:28 to 14:35 on one day gives "clip 2027-01-01
// 142800-143500.wav", and 23:59 to 00:01 gives "clip 2027-01-01 235900-2027-01-02 000100.wav".
// With `utc` both the clocks and the dates are those of UTC.
std::string defaultClipName(std::int64_t fromUs, std::int64_t toUs, bool utc, OutputFormat format)
{
    const std::string from = clipTimeText(fromUs, utc);
    const std::string to = clipTimeText(toUs, utc);
    std::string name = "clip " + from.substr(0, 10) + " " + nameClock(from) + "-";
    if (to.compare(0, 10, from, 0, 10) != 0)
        name += to.substr(0, 10) + " ";
    name += nameClock(to);
    return name + (format == OutputFormat::Flac ? ".flac" : ".wav");
}

CommandLineReading readClipCommandLine(int argc, char** argv, std::int64_t nowUs)
{
    ClipRequest request;
    std::optional<OutputFormat> format;
    std::optional<std::string> output;
    std::vector<std::string> positional;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A lone "-" and a hyphen followed by a digit count as positional words, not options;
        // "+7m" does too, as it has no hyphen in front.
        if (optionsEnd || arg.size() < 2 || arg[0] != '-' || (arg[1] >= '0' && arg[1] <= '9')) {
            positional.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        // The value of an option that takes one: "--output FILE", "--output=FILE", "-o FILE".
        std::string_view name = arg;
        std::optional<std::string> value;
        // Only long options are split at "=": "-o=a.wav" keeps its whole text as the name and is
        // refused as unknown.
        if (const std::size_t equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
            name = arg.substr(0, equals);
            value = std::string(arg.substr(equals + 1));
        }
        // Without an "=" value this takes the next argument and moves `i` past it, so it may be
        // called only once per option. The next argument is taken whatever it looks like, which is
        // how "-o -" works.
        const auto takeValue = [&]() -> std::optional<std::string> {
            if (value)
                return value;
            if (i + 1 < argc)
                return std::string(argv[++i]);
            return std::nullopt;
        };
        // An option that takes no value must not be given one: "--utc=yes" fails the tests on
        // `flag` below and ends as an unknown option.
        const bool flag = !value;
        if (name == "-h" || name == "--help") {
            std::fputs(kUsageLine, stdout);
            std::fputs(kHelp, stdout);
            // Ends the reading at once with success; later arguments are not looked at, though an
            // error in an earlier one has already returned.
            return {std::nullopt, 0};
        } else if (name == "--version") {
            std::printf("veldoran-clip %s\n", VELDORAN_VERSION);
            return {std::nullopt, 0};
        } else if (name == "-o" || name == "--output") {
            // A repeated option replaces the earlier value. "--output=" gives an empty name, which
            // is refused like a missing one.
            output = takeValue();
            if (!output || output->empty())
                return usageError("--output needs a file name, or \"-\" for standard output");
        } else if (name == "-f" || name == "--format") {
            const std::optional<std::string> text = takeValue();
            if (text && ascii::equalNoCase(*text, "wav"))
                format = OutputFormat::Wav;
            else if (text && ascii::equalNoCase(*text, "flac"))
                format = OutputFormat::Flac;
            else
                return usageError("--format is wav or flac");
        } else if ((name == "-u" || name == "--utc") && flag) {
            request.utc = true;
        } else if ((name == "-s" || name == "--strict") && flag) {
            request.strict = true;
        } else if ((name == "-v" || name == "--verbose") && flag) {
            request.verbose = true;
        } else {
            return usageError("unknown option \"" + std::string(arg) + "\"");
        }
    }

    // A date and its clock given apart are one time.
    std::vector<std::string> times;
    // "2027-01-01" "14:28" "+7m" becomes two times, "2027-01-01 14:28" and "+7m". Two dates in a
    // row stay apart, since the second has no colon.
    for (std::size_t i = 0; i < positional.size(); ++i) {
        if (i + 1 < positional.size() && isDateAlone(positional[i]) && isClockAlone(positional[i + 1])) {
            times.push_back(positional[i] + " " + positional[i + 1]);
            ++i;
        } else
            times.push_back(positional[i]);
    }
    if (times.size() != 2)
        return usageError(times.size() < 2 ? "FROM and TO (or +DURATION) are needed"
                                            : "unexpected argument \"" + times[2] + "\"");

    // Both times are read against the same nowUs, so "today" cannot change its meaning between
    // FROM and TO.
    const TimeReading from = readClipTime(times[0], nowUs, request.utc);
    if (!from.ok)
        return badInput("FROM " + from.error);
    request.fromUs = from.us;
    if (times[1].starts_with("+")) {
        const TimeReading length = readClipLength(times[1]);
        if (!length.ok)
            return badInput("DURATION " + length.error);
        // Tested before the addition, so that a huge duration cannot overflow the sum.
        if (length.us > kMaxClipDays * kMicrosPerDay)
            return badInput("the range is longer than the " + std::to_string(kMaxClipDays)
                            + " days a clip may span");
        request.toUs = from.us + length.us;
    } else {
        const TimeReading to = readClipTime(times[1], nowUs, request.utc);
        if (!to.ok)
            return badInput("TO " + to.error);
        request.toUs = to.us;
    }
    // Equal ends are refused apart from reversed ones, so that each gets its own message.
    if (request.toUs == request.fromUs)
        return badInput("the range " + clipTimeText(request.fromUs, request.utc) + " to "
                        + clipTimeText(request.toUs, request.utc) + " has no length");
    if (request.toUs < request.fromUs)
        return badInput("TO (" + clipTimeText(request.toUs, request.utc) + ") is before FROM ("
                        + clipTimeText(request.fromUs, request.utc) + ")");
    // Needed for a TO given as a time; a duration has passed the same limit above. A range of
    // exactly kMaxClipDays is allowed.
    if (request.toUs - request.fromUs > kMaxClipDays * kMicrosPerDay)
        return badInput("the range is longer than the " + std::to_string(kMaxClipDays) + " days a clip may span");

    if (output && *output == "-")
        request.toStdout = true;
    else if (output)
        request.output = *output;
    // An explicit --format wins over the name, so "-f wav -o a.flac" writes WAV. Otherwise a name
    // ending in ".flac", in any case and with something before it, chooses FLAC; in other cases,
    // "-" among them, the request's default stands.
    if (format)
        request.format = *format;
    else if (output && output->size() > 5 && ascii::equalNoCase(std::string_view(*output).substr(output->size() - 5), ".flac"))
        request.format = OutputFormat::Flac;
    // Comes after the format is settled, because the name's extension follows it.
    if (!output)
        request.output = defaultClipName(request.fromUs, request.toUs, request.utc, request.format);
    return {request, std::nullopt};
}

} // namespace clip
