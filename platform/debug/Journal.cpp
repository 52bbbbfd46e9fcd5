#include "platform/debug/Journal.h"

#include <cerrno>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/uio.h>
#include <syslog.h>
// Without it every entry would name this file and line as its source
// (CODE_FILE, CODE_LINE, CODE_FUNC), which tells a reader nothing.
#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>
#include <unistd.h>

namespace debug {

bool isJournalFieldName(std::string_view name)
{
    if (name.empty() || name.size() > 64 || name.front() < 'A' || name.front() > 'Z')
        return false;
    for (const char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

bool sendToJournal(std::string_view text, Priority priority, const Fields& fields)
{
    // libsystemd reports success where the socket is missing (it drops the
    // entry then), so the socket is looked for first.
    struct stat found {};
    if (::stat("/run/systemd/journal/socket", &found) != 0 || !S_ISSOCK(found.st_mode))
        return false;
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    // Each assignment is one string of its own, kept alive while the iovecs
    // point into it.
    std::vector<std::string> entries;
    entries.reserve(fields.size() + 5);
    entries.push_back("MESSAGE=" + std::string(text));
    entries.push_back("PRIORITY=" + std::to_string(detail::systemLogLevel(priority)));
    entries.push_back("SYSLOG_FACILITY=" + std::to_string(LOG_USER >> 3));
    entries.push_back(std::string("SYSLOG_IDENTIFIER=") + program_invocation_short_name);
    entries.push_back("SYSLOG_PID=" + std::to_string(::getpid()));
    for (const auto& [name, value] : fields)
        if (isJournalFieldName(name))
            entries.push_back(name + '=' + value);
    std::vector<iovec> vector;
    vector.reserve(entries.size());
    for (std::string& entry : entries)
        vector.push_back({entry.data(), entry.size()});
    return sd_journal_sendv(vector.data(), static_cast<int>(vector.size())) >= 0;
}

} // namespace debug
