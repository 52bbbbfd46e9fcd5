#include "shell/windows/DisplayMode.h"

#include "core/Formatting.h"
#include "core/SettingsKeys.h"
#include "ui/UiUnits.h"

#include <cstdint>
#include <exception>
#include <string>

namespace shell {

namespace {

constexpr int kWindowHeightTwips = 6790;
// The left edge that puts a panel beyond the right edge of a 4300-twip window.
// Playback reads it as "the playback panel is out of sight", so it is fixed.
constexpr int kOutOfSightLeftTwips = 4400;

struct Arrangement {
    int windowWidth;
    int recordLeft;
    int playLeft;
};

// Indexed by the display option: 0 record screen, 1 playback screen, 2 both.
constexpr Arrangement kArrangements[] = {
    {4300, 60, kOutOfSightLeftTwips},
    {4300, kOutOfSightLeftTwips, 60},
    {8405, 60, 4170},
};

std::string readStoredOption(settings::SettingsStore& store)
{
    try {
        return store.getSetting(core::keys::kDisplay, core::keys::kOption);
    } catch (const std::exception&) {
        return {}; // an unreadable store reads as unset
    }
}

// What the frame (title bar and borders) adds to the window's inside: nothing
// while the window has no frame yet (before it is first shown).
QSize frameExtent(const QWidget& window)
{
    return window.frameGeometry().size() - window.size();
}

void placeLeft(QWidget& panel, int leftTwips, double dpi)
{
    panel.move(ui::twipsToPixels(leftTwips, dpi), panel.y());
}

} // namespace

void ApplyDisplayMode(QWidget& window, QWidget& pnlRecord, QWidget& pnlPlay, settings::SettingsStore& store,
                      core::ProgramState& state)
{
    if (const auto option = core::displayOptionOf(readStoredOption(store)))
        state.displayOption = *option;

    // The sizes are the whole window's; Qt sizes its inside.
    const double dpi = ui::screenDpi();
    const QSize frame = frameExtent(window);
    const int height = ui::twipsToPixels(kWindowHeightTwips, dpi) - frame.height();
    window.setFixedHeight(height);
    window.resize(window.width(), height);

    const int option = state.displayOption;
    if (option < 0 || option >= static_cast<int>(std::size(kArrangements)))
        return;
    const Arrangement& arrangement = kArrangements[option];
    const int width = ui::twipsToPixels(arrangement.windowWidth, dpi) - frame.width();
    window.setFixedWidth(width);
    window.resize(width, height);
    placeLeft(pnlRecord, arrangement.recordLeft, dpi);
    placeLeft(pnlPlay, arrangement.playLeft, dpi);
}

bool shouldReapplyOnResize(const QWidget& window)
{
    return !(window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

bool playbackPanelHidden(const QWidget& pnlPlay)
{
    return pnlPlay.x() == ui::twipsToPixels(kOutOfSightLeftTwips, ui::screenDpi());
}

} // namespace shell
