#pragma once
// The main window's arrangement for the display option: the record panel, the
// playback panel or both, at a fixed size that a resize cannot change.

#include "core/ProgramState.h"
#include "platform/settings/SettingsStore.h"

#include <QWidget>

namespace shell {

// Reads "Display"/"Option" (empty: 2), sets state.displayOption, sets the
// window's height to 6790 twips and, for 0, 1 and 2, its width and the panels'
// left edges (0: 4300 wide, record at 60, playback at 4400 out of sight; 1:
// 4300, record at 4400, playback at 60; 2: 8405, record at 60, playback at
// 4170). Any other option sets only the height.
//
// Height and width are of the whole window, title bar and borders included:
// its inside is smaller by the frame it has now. A window gets its frame when it
// is first shown (a window manager may add it later still), so run this again
// once the frame is there or changes.
//
// The size is both fixed (minimum = maximum, so a window manager that honours
// size hints offers no resizing) and applied with resize(), so a resize forced
// on the window anyway is undone by the next call. The panels keep their tops.
// A stored number that does not fit a 16-bit whole number leaves
// state.displayOption as it was and arranges by that value.
void ApplyDisplayMode(QWidget& window, QWidget& pnlRecord, QWidget& pnlPlay, settings::SettingsStore& store,
                      core::ProgramState& state);

// Whether a resize of `window` should run ApplyDisplayMode again: only in the
// normal state (not minimised, maximised or full screen). Call it from the main
// window's resizeEvent (and on a change of window state, so that restoring a
// minimised window re-applies the layout).
bool shouldReapplyOnResize(const QWidget& window);

// True when the playback panel stands out of sight (its left edge at 4400 twips).
bool playbackPanelHidden(const QWidget& pnlPlay);

} // namespace shell
