// Keeping a finished log after the logs recorded before it.

#include "logger/RecordingOrder.h"

#include "platform/debug/DebugOutput.h"

#include <QDateTime>
#include <QTimeZone>

#include <optional>
#include <stdexcept>

namespace logger {
namespace {

constexpr std::int64_t kStep = 1'000'000; // 1 ms in nanoseconds

// A modification time as the debug channel shows it: UTC, to the millisecond.
std::string shownTime(std::int64_t modified)
{
    const std::int64_t milliseconds = modified >= 0 ? modified / kStep : -((-modified + kStep - 1) / kStep);
    return QDateTime::fromMSecsSinceEpoch(milliseconds, QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz 'UTC'"))
        .toStdString();
}

} // namespace

bool keepRecordingOrder(LoggerContext& ctx, const std::string& finishedLog)
{
    const std::optional<std::int64_t> own = ctx.drives.modifiedTime(finishedLog);
    if (!own)
        throw std::runtime_error("the log " + finishedLog + " is not there to be kept in the order of recording");
    const auto native = ctx.drives.nativePath(finishedLog);

    // The catalogue is in the order of recording: the newest other log is its
    // last entry, or the one before when the last is this log already.
    const core::LogCatalogStore& catalog = ctx.state.logCatalog;
    std::size_t newest = catalog.size();
    for (std::size_t k = catalog.size(); k-- > 0 && newest == catalog.size();)
        if (ctx.drives.nativePath(catalog.path(k)) != native)
            newest = k;
    if (newest == catalog.size() || *own > catalog.modified(newest))
        return false;

    const std::int64_t after = catalog.modified(newest) + kStep;
    if (!ctx.drives.setModifiedTime(finishedLog, after))
        throw std::runtime_error("the modification time of " + finishedLog + " cannot be set after " +
                                 catalog.path(newest) + "'s");
    debug::write("keepRecordingOrder: " + finishedLog + " was last written at " + shownTime(*own) +
                 ", not after " + catalog.path(newest) + " (" + shownTime(catalog.modified(newest)) +
                 "): the clock went back; its modification time is set to " + shownTime(after) + "\n");
    return true;
}

} // namespace logger
