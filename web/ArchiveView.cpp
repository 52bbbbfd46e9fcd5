#include "web/ArchiveView.h"

#include "core/SettingsKeys.h"
#include "platform/drives/MappedDriveService.h"
#include "platform/settings/IniSettingsStore.h"
#include "platform/settings/ReadOnlySettings.h"

namespace web {
namespace {

// The settings and the drive map, read afresh for each request: the operator
// may select other drives while the server runs, as the program sees them at
// its next refresh.
struct Selection {
    settings::IniSettingsStore store{settings::IniSettingsStore::defaultPath(core::keys::kApplication)};
    settings::ReadOnlySettings settings{store};
    drives::MappedDriveService drives{drives::MappedDriveService::defaultMapPath(),
                                      drives::MappedDriveService::Access::ReadOnly};
};

} // namespace

ArchiveView::ArchiveView() : index_(archive::ArchiveIndex::defaultPath(), archive::ArchiveIndex::Mode::Read) {}

ArchiveView::~ArchiveView() = default;

std::string ArchiveView::indexProblem() const
{
    if (index_.isOpen() && index_.problem().empty())
        return "";
    // The index's words begin with its name or path, which this line says
    // first.
    std::string why = index_.problem();
    for (const std::string& name : {"the archive index " + index_.path() + ": ", index_.path() + " "})
        if (why.starts_with(name)) {
            why.erase(0, name.size());
            break;
        }
    return "the archive index " + index_.path() + " cannot be read: " + why;
}

clip::ClipSources ArchiveView::clipSources(std::int64_t fromUs, std::int64_t toUs)
{
    Selection now;
    if (index_.isOpen()) {
        clip::ClipSources indexed = clip::findIndexedClipSources(now.settings, now.drives, index_, fromUs, toUs);
        if (index_.problem().empty())
            return indexed;
    }
    return clip::findClipSources(now.settings, now.drives, nullptr, fromUs, toUs);
}

std::vector<archive::IndexedLog> ArchiveView::logsFromFolders(std::int64_t fromUs, std::int64_t toUs)
{
    Selection now;
    return clip::findClipSources(now.settings, now.drives, nullptr, fromUs, toUs).logs;
}

} // namespace web
