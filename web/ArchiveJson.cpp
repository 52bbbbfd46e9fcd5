#include "web/ArchiveJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace web {

namespace {

constexpr std::int64_t kMinuteUs = 60'000'000;
// A minute whose loudest sample stays below this is silence (state 2 of
// /api/day): one line for every archive; the program's silence alarm takes
// its own, [Alarms] Level.
constexpr double kSilenceDbfs = -60.0;

QString text(const std::string& value) { return QString::fromStdString(value); }

std::string compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Calls `visit` for each date from `last` back to `first` (first <= last).
template <typename Visit>
void eachDayBack(const LocalDate& last, const LocalDate& first, Visit visit)
{
    for (LocalDate date = last; date >= first; date = previousDate(date))
        visit(date);
}

using DayCounts = std::vector<std::pair<LocalDate, int>>;

// Newest first, from the index: back from the newest log, each step taking
// the days from the latest end of the logs that begin before `before` down to
// the day of the last of them to begin (a log that began earlier and ends
// later covers each day between), the days not yet seen, then the logs that
// begin before that day. nullopt when the index fails on the way.
std::optional<DayCounts> daysFromIndex(archive::ArchiveIndex& index)
{
    DayCounts days;
    std::optional<LocalDate> seenFrom; // the days from this one on are done
    std::int64_t before = INT64_MAX;
    while (const auto log = index.lastLogBefore(before)) {
        const std::optional<std::int64_t> endUs = index.latestEndBefore(before);
        if (!endUs)
            return std::nullopt;
        LocalDate last = localDateOf(*endUs - 1);
        const LocalDate first = localDateOf(log->firstFrameUs);
        if (seenFrom && *seenFrom <= last)
            last = previousDate(*seenFrom);
        // Stopped at a failure, so that problem() still says it.
        bool failed = false;
        eachDayBack(last, first, [&](const LocalDate& date) {
            if (failed)
                return;
            const std::int64_t logs = index.logCountBetween(dayStartUs(date), dayStartUs(nextDate(date)));
            failed = !index.problem().empty();
            if (logs > 0)
                days.emplace_back(date, int(logs));
        });
        if (failed)
            return std::nullopt;
        if (!seenFrom || first < *seenFrom)
            seenFrom = first;
        before = dayStartUs(*seenFrom);
    }
    if (!index.problem().empty())
        return std::nullopt;
    return days;
}

// Newest first, from the logs themselves.
DayCounts daysFromLogs(const std::vector<archive::IndexedLog>& logs)
{
    std::map<LocalDate, int> counts;
    for (const archive::IndexedLog& log : logs) {
        const std::int64_t endUs = archive::audioEndUs(log);
        if (!log.present || endUs <= log.firstFrameUs)
            continue;
        eachDayBack(localDateOf(endUs - 1), localDateOf(log.firstFrameUs),
                    [&](const LocalDate& date) { ++counts[date]; });
    }
    return DayCounts(counts.rbegin(), counts.rend());
}

// Which clock minutes of the day [startUs, startUs + minutes) [from, to)
// overlaps: [first, end).
std::pair<int, int> minutesOf(std::int64_t startUs, int minutes, std::int64_t fromUs, std::int64_t toUs)
{
    const auto clamp = [&](std::int64_t minute) { return int(std::clamp<std::int64_t>(minute, 0, minutes)); };
    const std::int64_t from = fromUs - startUs;
    const std::int64_t to = toUs - startUs;
    const std::int64_t first = from >= 0 ? from / kMinuteUs : -((-from + kMinuteUs - 1) / kMinuteUs);
    const std::int64_t end = to >= 0 ? (to + kMinuteUs - 1) / kMinuteUs : -(-to / kMinuteUs);
    return {clamp(first), clamp(end)};
}

bool isSilence(const archive::MinuteLevels& row)
{
    return !row.peakDbfs || *row.peakDbfs < kSilenceDbfs;
}

std::int64_t rowEndUs(const archive::MinuteLevels& row, const archive::IndexedLog* log)
{
    if (!log || log->samplesPerSec <= 0)
        return row.startUs + kMinuteUs;
    return row.startUs + row.frames * 1'000'000 / log->samplesPerSec;
}

bool isShownEvent(std::string_view kind)
{
    return kind == "alarm-raised" || kind == "alarm-cleared" || kind == "deleted-by-ring-buffer"
           || kind == "audio-lost";
}

} // namespace

JsonAnswer daysJson(ArchiveView& view)
{
    std::optional<DayCounts> days;
    if (view.indexOpen())
        days = daysFromIndex(view.index());
    // The index's failure is said; the days are then the logs' own.
    const std::string indexProblem = view.indexProblem();
    if (!days)
        days = daysFromLogs(view.logsFromFolders());
    QJsonArray list;
    for (const auto& [date, logs] : *days)
        list.append(QJsonObject{{"date", text(dateText(date))}, {"logs", logs}});
    return {200, compact(QJsonObject{{"days", list}, {"index", text(indexProblem)}})};
}

JsonAnswer dayJson(ArchiveView& view, const LocalDate& date)
{
    const std::int64_t startUs = dayStartUs(date);
    const std::int64_t endUs = dayStartUs(nextDate(date));
    const int minutes = int((endUs - startUs) / kMinuteUs);

    const bool indexed = view.indexOpen();
    std::vector<archive::IndexedLog> logs =
        indexed ? view.index().logsBetween(startUs, endUs) : view.logsFromFolders(startUs, endUs);
    std::erase_if(logs, [&](const archive::IndexedLog& log) {
        return !log.present || archive::audioEndUs(log) <= std::max(startUs, log.firstFrameUs)
               || log.firstFrameUs >= endUs;
    });
    if (logs.empty())
        return {404, "no log covers " + dateText(date)};

    std::string state(std::size_t(minutes), '0');
    for (const archive::IndexedLog& log : logs) {
        const auto [first, end] = minutesOf(startUs, minutes, log.firstFrameUs, archive::audioEndUs(log));
        for (int i = first; i < end; ++i)
            state[std::size_t(i)] = '3';
    }

    std::vector<std::optional<double>> level(static_cast<std::size_t>(minutes));
    if (indexed) {
        std::map<std::int64_t, const archive::IndexedLog*> logOf;
        for (const archive::IndexedLog& log : logs)
            logOf[log.id] = &log;
        // A row that began in the minute before the day may reach into it.
        std::vector<char> heard(std::size_t(minutes), 0);
        std::vector<char> measured(std::size_t(minutes), 0);
        for (const archive::MinuteLevels& row : view.index().minutesBetween(startUs - kMinuteUs, endUs)) {
            const auto found = logOf.find(row.logId);
            const auto [first, end] = minutesOf(startUs, minutes, row.startUs,
                                                rowEndUs(row, found == logOf.end() ? nullptr : found->second));
            for (int i = first; i < end; ++i) {
                measured[std::size_t(i)] = 1;
                if (!isSilence(row))
                    heard[std::size_t(i)] = 1;
            }
            if (row.startUs >= startUs && row.shortTermMaxLufs) {
                const std::size_t i = std::size_t((row.startUs - startUs) / kMinuteUs);
                if (i < level.size() && (!level[i] || *level[i] < *row.shortTermMaxLufs))
                    level[i] = *row.shortTermMaxLufs;
            }
        }
        for (std::size_t i = 0; i < state.size(); ++i)
            if (state[i] != '0' && measured[i])
                state[i] = heard[i] ? '1' : '2';
    }

    QJsonArray offsets;
    long offset = 0;
    for (int i = 0; i < minutes; ++i) {
        const long now = utcOffsetAt(startUs + i * kMinuteUs);
        if (i == 0 || now != offset)
            offsets.append(QJsonArray{i, qint64(now)});
        offset = now;
    }

    QJsonArray levels;
    for (const auto& value : level)
        levels.append(value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null));

    QJsonArray logList;
    for (const archive::IndexedLog& log : logs)
        logList.append(QJsonObject{{"id", qint64(log.id)},
                                   {"name", text(log.name)},
                                   {"drive", text(log.drive)},
                                   {"fromUs", qint64(log.firstFrameUs)},
                                   {"toUs", qint64(archive::audioEndUs(log))}});

    QJsonArray events;
    if (indexed)
        for (const archive::ArchiveEvent& event : view.index().eventsBetween(startUs, endUs))
            if (isShownEvent(event.kind))
                events.append(QJsonObject{{"timeUs", qint64(event.timeUs)},
                                          {"kind", text(event.kind)},
                                          {"detail", text(event.detail)}});

    return {200, compact(QJsonObject{{"date", text(dateText(date))},
                                     {"startUs", qint64(startUs)},
                                     {"endUs", qint64(endUs)},
                                     {"minutes", minutes},
                                     {"utcOffsets", offsets},
                                     {"level", levels},
                                     {"state", text(state)},
                                     {"logs", logList},
                                     {"events", events}})};
}

} // namespace web
