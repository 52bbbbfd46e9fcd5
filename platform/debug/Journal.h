#pragma once
// The journal's native protocol, for the debug channel's event lines
// (DebugOutput.h, writeEvent): one datagram to the journal's socket
// (/run/systemd/journal/socket) through libsystemd's sd_journal_sendv.
//
// An entry holds MESSAGE (the text less one trailing line feed), PRIORITY (the
// system log's level), SYSLOG_FACILITY (LOG_USER, as the system log's lines
// have it), SYSLOG_IDENTIFIER (program_invocation_short_name) and SYSLOG_PID,
// so that journalctl -t and -p find an event where they find a plain line,
// then the fields whose names are valid, in their order. Values go as bytes,
// never through a format: a line feed or a '=' in a value arrives as it was
// given (libsystemd sends such a value in the protocol's binary form).
//
// The journal is there when its socket is (looked for at each entry, so a
// journal started later is found). Nothing here locks: the channel calls it
// under its own lock. libsystemd's socket is opened with the first entry and
// kept.

#include "platform/debug/DebugOutput.h"

#include <string_view>

namespace debug {

// A name the journal keeps: 1 to 64 of A-Z, 0-9 and '_', beginning with a
// letter (a leading '_' is the journal's own trusted fields, a leading digit
// it drops).
bool isJournalFieldName(std::string_view name);

// False when the journal could not take the entry (no journal socket here,
// or the send failed), so that the caller writes the line elsewhere.
bool sendToJournal(std::string_view text, Priority priority, const Fields& fields);

} // namespace debug
