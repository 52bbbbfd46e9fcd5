#include "archive/ArchiveIndex.h"

#include "archive/IndexConnection.h"

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <utility>

namespace archive {
namespace {

constexpr std::pair<LogEnding, const char*> kEndingNames[] = {
    {LogEnding::Recording, "recording"}, {LogEnding::Rollover, "rollover"}, {LogEnding::Stop, "stop"},
    {LogEnding::Exit, "exit"},           {LogEnding::Recovered, "recovered"}, {LogEnding::Unknown, "unknown"},
};

} // namespace

const char* endingName(LogEnding ending)
{
    for (const auto& [value, name] : kEndingNames)
        if (value == ending)
            return name;
    return "unknown";
}

std::optional<LogEnding> endingFromName(const std::string& name)
{
    for (const auto& [value, word] : kEndingNames)
        if (name == word)
            return value;
    return std::nullopt;
}

std::string ArchiveIndex::defaultPath()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    std::filesystem::path folder;
    if (data && *data) {
        folder = data;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::filesystem::path(home ? home : "") / ".local" / "share";
    }
    return (folder / "veldoran" / "archive.db").string();
}

// The connection is all there is to the index's state.
struct ArchiveIndex::Impl : IndexConnection {
    using IndexConnection::IndexConnection;
};

ArchiveIndex::ArchiveIndex(std::string path, Mode mode) : impl_(std::make_unique<Impl>(std::move(path), mode))
{
}

ArchiveIndex::~ArchiveIndex() = default;

bool ArchiveIndex::isOpen() const
{
    return impl_->db != nullptr;
}

const std::string& ArchiveIndex::problem() const
{
    return impl_->problem;
}

ArchiveIndex::Failure ArchiveIndex::failure() const
{
    return impl_->failure;
}

const std::string& ArchiveIndex::path() const
{
    return impl_->path;
}

int ArchiveIndex::schemaVersion() const
{
    return impl_->version;
}

std::int64_t ArchiveIndex::addLog(const IndexedLog& log)
{
    std::int64_t id = 0;
    const bool ok = impl_->write("adding the log " + log.nativePath, [&] {
        Statement insert(impl_->db, kInsertLog);
        bindLog(insert, log);
        if (!impl_->run(insert))
            return false;
        id = sqlite3_last_insert_rowid(impl_->db);
        return true;
    });
    return ok ? id : 0;
}

bool ArchiveIndex::updateLog(const IndexedLog& log)
{
    const std::string step = "updating the log " + log.nativePath;
    return impl_->write(step, [&] {
        Statement update(impl_->db, kUpdateLog);
        bindLog(update, log);
        update.bind(19, log.id);
        if (!impl_->run(update))
            return false;
        if (sqlite3_changes(impl_->db) == 0) {
            impl_->failWith(Failure::Other, step + ": it has no log " + std::to_string(log.id));
            return false;
        }
        return true;
    });
}

bool ArchiveIndex::markGone(std::int64_t logId)
{
    const std::string step = "marking the log " + std::to_string(logId) + " gone";
    return impl_->write(step, [&] {
        Statement update(impl_->db, "UPDATE logs SET present = 0 WHERE id = ?1");
        update.bind(1, logId);
        if (!impl_->run(update))
            return false;
        if (sqlite3_changes(impl_->db) == 0) {
            impl_->failWith(Failure::Other, step + ": it has no such log");
            return false;
        }
        return true;
    });
}

bool ArchiveIndex::replaceMinutes(std::int64_t logId, const std::vector<MinuteLevels>& minutes)
{
    const std::string step = "writing the minutes of the log " + std::to_string(logId);
    return impl_->write(step, [&] {
        Statement done(impl_->db, "UPDATE logs SET loudness_done = 1 WHERE id = ?1");
        done.bind(1, logId);
        if (!impl_->run(done))
            return false;
        if (sqlite3_changes(impl_->db) == 0) {
            impl_->failWith(Failure::Other, step + ": it has no such log");
            return false;
        }
        Statement clear(impl_->db, "DELETE FROM minutes WHERE log_id = ?1");
        clear.bind(1, logId);
        if (!impl_->run(clear))
            return false;
        Statement insert(impl_->db, kInsertMinute);
        for (const MinuteLevels& minute : minutes) {
            insert.reset();
            bindMinute(insert, logId, minute);
            if (!impl_->run(insert))
                return false;
        }
        return true;
    });
}

std::int64_t ArchiveIndex::addEvent(const ArchiveEvent& event)
{
    std::int64_t id = 0;
    const bool ok = impl_->write("adding the event " + event.kind, [&] {
        Statement insert(impl_->db, kInsertEvent);
        bindEvent(insert, event);
        if (!impl_->run(insert))
            return false;
        id = sqlite3_last_insert_rowid(impl_->db);
        return true;
    });
    return ok ? id : 0;
}

std::optional<IndexedLog> ArchiveIndex::log(std::int64_t id)
{
    return impl_->oneLog("reading the log " + std::to_string(id), "WHERE id = ?1",
                         [&](Statement& q) { q.bind(1, id); });
}

std::optional<IndexedLog> ArchiveIndex::logAtPath(const std::string& nativePath)
{
    return impl_->oneLog("finding the log " + nativePath,
                         "WHERE present = 1 AND native_path = ?1 ORDER BY id DESC LIMIT 1",
                         [&](Statement& q) { q.bind(1, nativePath); });
}

std::optional<IndexedLog> ArchiveIndex::logOfFile(std::uint64_t device, std::uint64_t inode)
{
    // (0, 0) is a row's "identity not known", which names no file.
    if (device == 0 && inode == 0)
        return std::nullopt;
    return impl_->oneLog("finding the log of a file",
                         "WHERE present = 1 AND file_device = ?1 AND file_inode = ?2 ORDER BY id DESC LIMIT 1",
                         [&](Statement& q) {
                             q.bind(1, static_cast<std::int64_t>(device));
                             q.bind(2, static_cast<std::int64_t>(inode));
                         });
}

std::vector<IndexedLog> ArchiveIndex::presentLogs()
{
    return impl_->logs("listing the logs", "WHERE present = 1 ORDER BY first_frame_us, id", [](Statement&) {});
}

namespace {

// The longest present log's length: walked down the index of lengths to the
// first present row, so that a gone log (a clock once set years off, a copy
// deleted since) never widens a search, and costs a step only while it is
// longer than every present one. 0 when there is none.
const std::string kLongestPresent =
    "(SELECT ifnull((SELECT end_us - first_frame_us FROM logs WHERE present = 1 "
    "ORDER BY end_us - first_frame_us DESC LIMIT 1), 0))";

// The present logs whose audio overlaps [?1, ?2), for logsBetween and
// logCountBetween alike. Only logs beginning within the longest present log's
// length before the range can reach into it, so that the search takes the
// index's few rows near the range, not every older log. A bound below the
// integers' range is taken by SQLite as a real, below every time. A log of no
// audio ends where it begins and overlaps nothing.
const std::string kLogsOverlapping =
    "WHERE present = 1 AND first_frame_us < ?2 "
    "AND first_frame_us >= ?1 - " + kLongestPresent + " "
    "AND end_us > ?1 AND end_us > first_frame_us";

} // namespace

std::vector<IndexedLog> ArchiveIndex::logsBetween(std::int64_t fromUs, std::int64_t toUs)
{
    if (fromUs >= toUs) {
        impl_->begin(false);
        return {};
    }
    const std::string where = kLogsOverlapping + " ORDER BY first_frame_us, id";
    return impl_->logs("finding the logs of a range", where.c_str(),
                       [&](Statement& q) {
                           q.bind(1, fromUs);
                           q.bind(2, toUs);
                       });
}

std::int64_t ArchiveIndex::logCountBetween(std::int64_t fromUs, std::int64_t toUs)
{
    if (fromUs >= toUs) {
        impl_->begin(false);
        return 0;
    }
    const auto counts = impl_->rows<std::int64_t>(
        "counting the logs of a range", "SELECT count(*) FROM logs " + kLogsOverlapping,
        [&](Statement& q) {
            q.bind(1, fromUs);
            q.bind(2, toUs);
        },
        [](const Statement& row) { return row.integer(0); });
    return counts.empty() ? 0 : counts.front();
}

std::optional<IndexedLog> ArchiveIndex::lastLogBefore(std::int64_t us)
{
    // The first frames' index walked back from `us`, its rows in id order
    // within one time, so that the first present row of audio met is the
    // answer; logs of no audio end where they begin and are not taken.
    return impl_->oneLog("finding the last log before a time",
                         "WHERE present = 1 AND first_frame_us < ?1 AND end_us > first_frame_us "
                         "ORDER BY first_frame_us DESC, id DESC LIMIT 1",
                         [&](Statement& q) { q.bind(1, us); });
}

std::optional<std::int64_t> ArchiveIndex::latestEndBefore(std::int64_t us)
{
    // Only a log that begins within the longest present length before the
    // last start can end after the last start's own log, so that the search
    // takes the index's few rows before that start.
    const auto ends = impl_->rows<std::int64_t>(
        "finding the latest end of the logs before a time",
        "SELECT end_us FROM logs WHERE present = 1 AND first_frame_us < ?1 AND end_us > first_frame_us "
        "AND first_frame_us >= (SELECT first_frame_us FROM logs "
        "WHERE present = 1 AND first_frame_us < ?1 AND end_us > first_frame_us "
        "ORDER BY first_frame_us DESC LIMIT 1) - " + kLongestPresent
            + " ORDER BY end_us DESC LIMIT 1",
        [&](Statement& q) { q.bind(1, us); }, [](const Statement& row) { return row.integer(0); });
    if (ends.empty())
        return std::nullopt;
    return ends.front();
}

std::vector<IndexedLog> ArchiveIndex::logsWithoutLoudness(int limit)
{
    if (limit <= 0) {
        impl_->begin(false);
        return {};
    }
    return impl_->logs("finding the logs without loudness",
                       "WHERE present = 1 AND loudness_done = 0 AND ending <> 'recording' "
                       "ORDER BY first_frame_us, id LIMIT ?1",
                       [&](Statement& q) { q.bind(1, std::int64_t{limit}); });
}

std::vector<MinuteLevels> ArchiveIndex::minutes(std::int64_t logId)
{
    return impl_->rows<MinuteLevels>("reading the minutes of the log " + std::to_string(logId),
                                     minuteQuery("WHERE log_id = ?1 ORDER BY minute"),
                                     [&](Statement& q) { q.bind(1, logId); }, readMinute);
}

std::vector<MinuteLevels> ArchiveIndex::minutesBetween(std::int64_t fromUs, std::int64_t toUs)
{
    return impl_->rows<MinuteLevels>(
        "reading the minutes of a range",
        // Correlated, so that the search goes by the minutes' start times and
        // asks after each one's log, not through every present log.
        minuteQuery("WHERE start_us >= ?1 AND start_us < ?2 "
                    "AND EXISTS (SELECT 1 FROM logs WHERE logs.id = minutes.log_id AND logs.present = 1) "
                    "ORDER BY start_us, log_id, minute"),
        [&](Statement& q) {
            q.bind(1, fromUs);
            q.bind(2, toUs);
        },
        readMinute);
}

std::vector<ArchiveEvent> ArchiveIndex::eventsBetween(std::int64_t fromUs, std::int64_t toUs)
{
    return impl_->rows<ArchiveEvent>("reading the events of a range",
                                     eventQuery("WHERE time_us >= ?1 AND time_us < ?2 ORDER BY time_us, id"),
                                     [&](Statement& q) {
                                         q.bind(1, fromUs);
                                         q.bind(2, toUs);
                                     },
                                     readEvent);
}

std::int64_t audioEndUs(const IndexedLog& log)
{
    if (log.frames <= 0 || log.samplesPerSec <= 0)
        return log.firstFrameUs;
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    const __int128 rate = log.samplesPerSec;
    const __int128 lengthUs = (static_cast<__int128>(log.frames) * 1'000'000 + rate - 1) / rate;
    const __int128 end = log.firstFrameUs + lengthUs;
    return end > kMax ? kMax : static_cast<std::int64_t>(end);
}

} // namespace archive
