// Event lines and the journal: with the journal's socket there, an event goes
// to it through the real libsystemd as one entry of the native protocol, its
// fields as given (line feeds and '=' in values intact, invalid names left
// out) beside the message, priority, name and pid that journalctl filters
// on; plain lines still go to the system log. Without a journal that takes
// it, an event goes to the system log as a plain line does. A sink learns the
// fields only when it asks for them.

#include "platform/debug/DebugOutput.h"
#include "platform/debug/tests/PrivateLogSockets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Entry = std::vector<std::pair<std::string, std::string>>;

// The journal's native protocol: NAME=value lines, or for a value that holds
// a line feed NAME, a line feed, its length (64 bits, little-endian), the
// value and a line feed.
Entry parseNativeEntry(const std::string& datagram)
{
    Entry entry;
    std::size_t at = 0;
    while (at < datagram.size()) {
        // Whichever of the two comes first tells the form: '=' starts a text value, a line feed
        // straight after the name a binary one.
        const std::size_t end = datagram.find_first_of("=\n", at);
        if (end == std::string::npos) {
            // ADD_FAILURE rather than an ASSERT, which cannot be used in a function that returns a
            // value. The fields read so far are still returned.
            ADD_FAILURE() << "a field without its end at " << at;
            break;
        }
        std::string name = datagram.substr(at, end - at);
        if (datagram[end] == '=') {
            const std::size_t lineEnd = datagram.find('\n', end + 1);
            // Without a closing line feed lineEnd is npos and the count becomes huge; substr cuts
            // it at the end of the datagram, so the value is the rest.
            entry.emplace_back(std::move(name), datagram.substr(end + 1, lineEnd - end - 1));
            at = lineEnd == std::string::npos ? datagram.size() : lineEnd + 1;
            continue;
        }
        std::uint64_t size = 0;
        // The length fills the eight bytes from end + 1 to end + 8, so the value begins at end +
        // 9.
        if (end + 9 > datagram.size()) {
            ADD_FAILURE() << "a binary field without its length: " << name;
            break;
        }
        // The lowest byte comes first, so reading goes from the last byte down: 1D 00 00 00 00 00
        // 00 00 gives 29, the size of the two-line value in the test below. The cast keeps a byte
        // of 0x80 or more from being sign-extended over the bytes already read.
        for (int byte = 7; byte >= 0; --byte)
            size = (size << 8) | static_cast<unsigned char>(datagram[end + 1 + static_cast<std::size_t>(byte)]);
        entry.emplace_back(std::move(name), datagram.substr(end + 9, size));
        at = end + 9 + size;
        // This line feed belongs to the protocol and is not in the length; one that ends the value
        // itself is counted and stays in it.
        EXPECT_EQ(datagram.substr(at, 1), "\n") << "a binary field not ended by a line feed";
        ++at;
    }
    return entry;
}

std::string processName()
{
    // Asked for at each call, so the inner run gets its own pid and not that of the process that
    // started it.
    return "platform_debug_tests[" + std::to_string(::getpid()) + "]: ";
}

TEST(Journal, anEventReachesTheJournalWithItsFieldsAsGivenAndPlainLinesStayInTheSystemLog)
{
    if (debugtest::insidePrivateLogSockets()) {
        const int log = debugtest::bindDatagramSocket("/dev/log");
        // The private /run/systemd starts out empty, so the folder must be made before a socket
        // can be bound in it.
        ASSERT_EQ(::mkdir("/run/systemd/journal", 0755), 0) << std::strerror(errno);
        const int journal = debugtest::bindDatagramSocket("/run/systemd/journal/socket");
        ASSERT_GE(log, 0);
        ASSERT_GE(journal, 0);

        // Valid and invalid names are mixed, so that the check also shows a dropped field does not
        // take its neighbours with it or change their order.
        debug::writeEvent("Alarm raised: silence on C: (peak -72.1 dBFS for 31 s)\n", debug::Priority::Warning,
                          {{"VELDORAN_ALARM", "silence"},
                           {"VELDORAN_STATE", "raised"},
                           {"lower_case", "left out"},
                           {"_PID", "1"},
                           {"9LIVES", "left out"},
                           {"VELDORAN-LOG", "left out"},
                           {"VELDORAN_TEXT", "two\nlines=and an equals sign\n"},
                           {"VELDORAN_LOG", "C:\\960612143005 .wav"},
                           {"VELDORAN_EMPTY", ""}});
        const Entry entry = parseNativeEntry(debugtest::receiveDatagram(journal));
        // The comparison covers order and count, so an extra field fails it as well. PRIORITY and
        // SYSLOG_FACILITY are separate numbers here, 4 and 1, where the system log packs them into
        // one, 1 * 8 + 4 = 12. The message loses its trailing line feed while VELDORAN_TEXT keeps
        // its own, and an empty value still makes a field.
        const Entry expected = {{"MESSAGE", "Alarm raised: silence on C: (peak -72.1 dBFS for 31 s)"},
                                {"PRIORITY", "4"},
                                {"SYSLOG_FACILITY", "1"},
                                {"SYSLOG_IDENTIFIER", "platform_debug_tests"},
                                {"SYSLOG_PID", std::to_string(::getpid())},
                                {"VELDORAN_ALARM", "silence"},
                                {"VELDORAN_STATE", "raised"},
                                {"VELDORAN_TEXT", "two\nlines=and an equals sign\n"},
                                {"VELDORAN_LOG", "C:\\960612143005 .wav"},
                                {"VELDORAN_EMPTY", ""}};
        EXPECT_EQ(entry, expected);

        const struct {
            const char* what;
            debug::Priority priority;
            const char* level;
        } priorities[] = {{"error", debug::Priority::Error, "3"},
                          {"notice", debug::Priority::Notice, "5"},
                          {"info", debug::Priority::Info, "6"}};
        for (const auto& case_ : priorities) {
            SCOPED_TRACE(case_.what);
            // With no fields given, the entry must still carry its message and priority.
            debug::writeEvent("event\n", case_.priority, {});
            const Entry got = parseNativeEntry(debugtest::receiveDatagram(journal));
            // Stops here on a short entry, since the next two checks index into it.
            ASSERT_GE(got.size(), 2u);
            EXPECT_EQ(got[0], (std::pair<std::string, std::string>{"MESSAGE", "event"}));
            EXPECT_EQ(got[1], (std::pair<std::string, std::string>{"PRIORITY", case_.level}));
        }

        debug::write("Audio could not be written\n", debug::Priority::Warning);
        const std::string line = debugtest::receiveDatagram(log);
        EXPECT_EQ(line.rfind("<12>", 0), 0u) << line;
        EXPECT_NE(line.find(processName() + "Audio could not be written\n"), std::string::npos) << line;
        // The plain line has already been read from the log, so a copy sent to the journal before
        // it would be waiting by now. MSG_DONTWAIT spares the socket's 5 s wait for a datagram
        // that is not expected.
        EXPECT_EQ(debugtest::receiveDatagram(journal, MSG_DONTWAIT), "") << "a plain line reached the journal";
        ::close(journal);
        ::close(log);
        return;
    }
    debugtest::runWithPrivateLogSockets(
        "Journal.anEventReachesTheJournalWithItsFieldsAsGivenAndPlainLinesStayInTheSystemLog");
}

TEST(Journal, withoutAJournalThatTakesItAnEventGoesToTheSystemLog)
{
    if (debugtest::insidePrivateLogSockets()) {
        const int log = debugtest::bindDatagramSocket("/dev/log");
        ASSERT_GE(log, 0);
        // The folder is there in both cases, so they differ in the socket alone.
        ASSERT_EQ(::mkdir("/run/systemd/journal", 0755), 0) << std::strerror(errno);
        const struct {
            const char* what;
            bool leftSocket; // a socket file that no one reads any more
        } places[] = {{"no journal socket", false}, {"a journal socket no one reads", true}};
        // The order matters: the first case needs the socket's path to be free, and the second
        // leaves a file there.
        for (const auto& place : places) {
            SCOPED_TRACE(place.what);
            // Closing a bound socket does not remove its file, so the path still exists but a send
            // to it is refused. Looking for the file is therefore not enough, and the fallback has
            // to follow the failed send.
            if (place.leftSocket)
                ::close(debugtest::bindDatagramSocket("/run/systemd/journal/socket"));
            debug::writeEvent(std::string("Alarm cleared: space, ") + place.what + "\n", debug::Priority::Notice,
                              {{"VELDORAN_ALARM", "space"}, {"VELDORAN_STATE", "cleared"}});
            const std::string line = debugtest::receiveDatagram(log);
            // 13 is LOG_USER, 1 * 8, plus 5 for Notice: the event keeps its level on the way to
            // the system log.
            EXPECT_EQ(line.rfind("<13>", 0), 0u) << line;
            // The text names the case, so a line from the first pass cannot satisfy the second.
            EXPECT_NE(line.find(processName() + "Alarm cleared: space, " + place.what + "\n"), std::string::npos)
                << line;
        }
        ::close(log);
        return;
    }
    debugtest::runWithPrivateLogSockets("Journal.withoutAJournalThatTakesItAnEventGoesToTheSystemLog");
}

TEST(Journal, anEventSinkLearnsTheFieldsAndThePlainSinkTheTextAlone)
{
    const debug::Fields fields = {{"VELDORAN_ALARM", "stopped"}, {"VELDORAN_STATE", "raised"}};
    {
        // The block ends the capture before the next sink is installed; otherwise that sink would
        // be set over the capture and the two would be restored in the wrong order.
        debug::ScopedCapture capture;
        debug::writeEvent("Alarm raised: stopped\n", debug::Priority::Error, fields);
        debug::write("why\n");
        const std::vector<debug::ScopedCapture::Line> events = capture.events();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].text, "Alarm raised: stopped\n");
        EXPECT_EQ(events[0].priority, debug::Priority::Error);
        EXPECT_EQ(events[0].fields, fields);
        // A plain line is listed among the events too, in its place and with no fields.
        EXPECT_TRUE(events[1].fields.empty());
    }
    std::vector<std::string> plain;
    // This sink's signature has room for the text only, so the same event arrives without priority
    // or fields, and its line feed is kept.
    const debug::Sink before = debug::setDebugSink([&](std::string_view line) { plain.emplace_back(line); });
    debug::writeEvent("Alarm cleared: stopped\n", debug::Priority::Notice, fields);
    debug::setDebugSink(before);
    EXPECT_EQ(plain, std::vector<std::string>{"Alarm cleared: stopped\n"});

    debug::Fields seen;
    // The sink copies the fields, because those given in the call below are a temporary that is
    // gone when the comparison is made.
    const debug::EventSink previous = debug::setDebugEventSink(
        [&](std::string_view, debug::Priority, const debug::Fields& given) { seen = given; });
    debug::writeEvent("Alarm raised: space\n", debug::Priority::Warning, {{"VELDORAN_ALARM", "space"}});
    debug::setDebugEventSink(previous);
    EXPECT_EQ(seen, (debug::Fields{{"VELDORAN_ALARM", "space"}}));
}

} // namespace
