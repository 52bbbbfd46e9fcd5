// The choice of the drive for each log, and auto-delete of the oldest log when
// no drive has room.

#include "logger/DriveChoice.h"

#include "core/RunStep.h"
#include "logger/DriveInventory.h"
#include "platform/ascii/AsciiText.h"
#include "ui/MessageBox.h"

namespace logger {

void showNoMoreSpace()
{
    ui::showMessageBox({QStringLiteral("NO MORE SPACE"),
                                QStringLiteral("You must delete some log files before recording more."),
                                ui::MessageIcon::Stop, ui::MessageButtons::Ok});
}

std::string ChooseRecordDrive(LoggerContext& ctx)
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
        // No drive has room. Without auto-delete, or with nothing left that can
        // be deleted, another pass could free nothing: say so and give up.
        if (ctx.state.autoDelete == 0 || !DeleteOldestLog(ctx)) {
            showNoMoreSpace();
            return {};
        }
    }
}

bool DeleteOldestLog(LoggerContext& ctx)
{
    if (ctx.state.logCatalog.empty())
        return false;
    const std::string oldest = ctx.state.logCatalog.front().path;
    const bool deleted = ctx.drives.deleteFile(oldest);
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
    return deleted;
}

} // namespace logger
