// The drives of the machine, the selected drives with their log folders, and
// the table of their space.

#include "logger/DriveInventory.h"

#include "core/GoodDrives.h"
#include "core/RunStep.h"
#include "core/SettingsKeys.h"
#include "logger/SettingsWriter.h"
#include "platform/ascii/AsciiText.h"
#include "platform/debug/DebugOutput.h"

#include <QString>

#include <algorithm>
#include <set>

namespace logger {
namespace {

void createLogFolder(LoggerContext& ctx, const std::string& drive)
{
    // A folder that exists already, or that cannot be made, is passed over; the
    // latter is said on the debug channel, so an operator can find out why
    // nothing records there.
    const std::string folder = std::string(ascii::trim(drive, " ")) + core::kLogFolder;
    if (!ctx.drives.createFolder(folder))
        debug::write("LoadGoodDrives: the log folder " + folder + " cannot be made\n");
}

std::string rootOf(const std::string& drive)
{
    return !drive.empty() && drive.back() == '\\' ? drive : drive + "\\";
}

} // namespace

void EnumerateDrives(LoggerContext& ctx)
{
    ctx.state.allDrives = {""};
    core::runStep("EnumerateDrives", [&] {
        std::vector<std::string> eligible = core::eligibleDrives(ctx.drives);
        if (!eligible.empty())
            ctx.state.allDrives = std::move(eligible);
    });
}

void LoadGoodDrives(LoggerContext& ctx)
{
    settings::KeyValues pairs;
    core::runStep("LoadGoodDrives", [&] { pairs = ctx.store.getAllSettings(core::keys::kGoodDrives); });
    const core::GoodDrives good = core::goodDrivesOf(pairs, ctx.state.allDrives);
    ctx.state.goodDrives = good.drives;
    if (good.fromSettings) {
        for (const std::string& drive : ctx.state.goodDrives)
            core::runStep("LoadGoodDrives", [&] { createLogFolder(ctx, drive); });
        return;
    }
    saveGoodDrives(ctx.store, ctx.state.goodDrives);
    core::runStep("LoadGoodDrives", [&] { createLogFolder(ctx, ctx.state.goodDrives.front()); });
}

void RefreshDriveSpace(LoggerContext& ctx)
{
    std::vector<core::DriveSpaceRecord> table;
    table.reserve(ctx.state.goodDrives.size() + 1);
    std::int64_t totalSum = 0;
    std::int64_t freeSum = 0;
    // Drives whose folders lie on one file system share its space: each drive
    // shows it, the sums take it once. A drive whose volume cannot be told
    // counts on its own, as its failed query (-1) always has.
    std::set<std::uint64_t> counted;
    for (const std::string& drive : ctx.state.goodDrives) {
        const std::int64_t free = DriveFreeBytes(ctx, drive);
        const std::int64_t total = DriveTotalBytes(ctx, drive);
        table.push_back({ascii::upper(drive), total, free});
        const auto volume = ctx.drives.volumeSerialNumber(rootOf(drive));
        if (volume && !counted.insert(*volume).second)
            continue;
        totalSum += total;
        freeSum += free;
    }
    table.push_back({"ALL", totalSum, freeSum});
    ctx.state.driveSpaceTable = std::move(table);
}

std::int64_t DriveFreeBytes(LoggerContext& ctx, const std::string& drive)
{
    const auto space = ctx.drives.diskFreeSpace(rootOf(drive));
    // 64-bit counts: a drive larger than any 32-bit count is never negative.
    return space ? static_cast<std::int64_t>(std::min<std::uint64_t>(space->freeBytes, INT64_MAX)) : -1;
}

std::int64_t DriveTotalBytes(LoggerContext& ctx, const std::string& drive)
{
    const auto space = ctx.drives.diskFreeSpace(rootOf(drive));
    return space ? static_cast<std::int64_t>(std::min<std::uint64_t>(space->totalBytes, INT64_MAX)) : -1;
}

} // namespace logger
