// The choice of the drive for each log, and auto-delete of the oldest log when
// no drive has room.

#include "logger/DriveChoice.h"

#include "core/RunStep.h"
#include "logger/DriveInventory.h"
#include "platform/ascii/AsciiText.h"
#include "platform/debug/DebugOutput.h"
#include "ui/MessageBox.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace logger {

void showNoMoreSpace()
{
    ui::showMessageBox({QStringLiteral("NO MORE SPACE"),
                                QStringLiteral("You must delete some log files before recording more."),
                                ui::MessageIcon::Stop, ui::MessageButtons::Ok});
}

std::string ChooseRecordDrive(LoggerContext& ctx, WhenNoRoom whenNoRoom, const std::function<void()>& noRoom)
{
    for (;;) {
        core::runStep("ChooseRecordDrive", [&] { RefreshDriveSpace(ctx); });
        // 64-bit: a hand-edited reserve cannot overflow the threshold.
        const std::int64_t threshold = static_cast<std::int64_t>(ctx.state.reserve) * 1'000'000 + 500'000;
        for (const std::string& drive : ctx.state.goodDrives) {
            const std::int64_t free = DriveFreeBytes(ctx, drive);
            if (free >= 0 && free >= threshold)
                return std::string(ascii::trim(drive, " "));
        }
        // No drive has room. Without auto-delete, or when deleting what is left
        // could not make room (other files took the space), a deletion would
        // only lose logs: say so and give up. Likewise when nothing is left that
        // can be deleted.
        bool canMakeRoom = false;
        if (ctx.state.autoDelete != 0)
            core::runStep("ChooseRecordDrive", [&] { canMakeRoom = DeletingCanMakeRoom(ctx, threshold); });
        if (!canMakeRoom || !DeleteOldestLog(ctx)) {
            if (noRoom)
                noRoom();
            if (whenNoRoom == WhenNoRoom::SayNoMoreSpace)
                showNoMoreSpace();
            else
                debug::write("ChooseRecordDrive: no selected drive has room for the next log\n",
                             debug::Priority::Warning);
            return {};
        }
    }
}

bool DeletingCanMakeRoom(LoggerContext& ctx, std::int64_t threshold)
{
    // Each selected drive with its volume and what it could reach. Two drives
    // on one volume share its space, so a log counts for every drive there.
    struct Reach {
        std::uint64_t volume;
        std::int64_t bytes;
    };
    std::vector<Reach> drives;
    const std::vector<core::DriveSpaceRecord>& table = ctx.state.driveSpaceTable;
    for (std::size_t i = 0; i < ctx.state.goodDrives.size() && i < table.size(); ++i) {
        const auto where = ctx.drives.footprint(std::string(ascii::trim(ctx.state.goodDrives[i], " ")));
        if (table[i].freeBytes < 0 || !where)
            continue;
        if (table[i].freeBytes >= threshold)
            return true;
        drives.push_back({where->volume, table[i].freeBytes});
    }
    // In the order of recording, as auto-delete takes them (never a log
    // recorded after one it keeps); most often the first one does.
    for (const core::LogEntry& log : ctx.state.logCatalog) {
        const auto taken = ctx.drives.footprint(log.path); // gone since the last build: nothing
        if (!taken)
            continue;
        for (Reach& drive : drives) {
            if (drive.volume != taken->volume)
                continue;
            drive.bytes += static_cast<std::int64_t>(taken->bytes);
            if (drive.bytes >= threshold)
                return true;
        }
    }
    return false;
}

bool DeleteOldestLog(LoggerContext& ctx)
{
    if (ctx.state.logCatalog.empty())
        return false;
    const core::LogEntry entry = ctx.state.logCatalog.front();
    const std::string& oldest = entry.path;
    // The player may hold the log open, and an open file keeps its space after
    // its deletion: it is released first, as the operator's own Delete does.
    if (ctx.playback)
        core::runStep("DeleteOldestLog", [&] { ctx.playback->closePlayer(); });
    // Its native path is taken before the file goes, while the drive map still
    // finds it.
    const std::optional<std::filesystem::path> native = ctx.drives.nativePath(oldest);
    const bool deleted = ctx.drives.deleteFile(oldest);
    // Told before the refresh below, which would otherwise find it only gone.
    if (deleted && ctx.archive && native)
        core::runStep("DeleteOldestLog", [&] {
            ctx.archive->logDeleted(native->string(), false,
                                    "no room on " + std::string(ascii::trim(entry.drive, " ")) + " (reserve " +
                                        std::to_string(ctx.state.reserve) + " MB)");
        });
    const bool gone = !deleted && !ctx.drives.footprint(oldest);
    ctx.yieldNow();
    if (ctx.playback) {
        core::runStep("DeleteOldestLog", [&] { ctx.playback->rescanLogList(); });
        core::runStep("DeleteOldestLog", [&] { ctx.playback->loadSelectedLog(false); });
    }
    core::runStep("DeleteOldestLog", [&] { RefreshDriveSpace(ctx); });
    ctx.yieldNow();
    // The catalogue's first entry is current only after a build that found a log;
    // if the refresh found none it is stale, and the next pass would only try the
    // same file again.
    return deleted || (gone && !ctx.state.logCatalog.empty() && ctx.state.logCatalog.front().path != oldest);
}

} // namespace logger
