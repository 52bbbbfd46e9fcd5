#pragma once
// The playback list `lstPlayback`: one heading line per day (item data -10),
// then one indented line per log ("\t" start time "-" end time, item data = the
// log's index in the catalogue). The last line, the newest log, is current and
// selected after a refresh. Multiple selection, extended mode, not sorted.

#include "core/ProgramState.h"
#include "platform/drives/DriveService.h"

#include <QListWidget>

namespace library {

constexpr int kHeadingItemData = -10;

class PlaybackList : public QListWidget {
    Q_OBJECT
public:
    PlaybackList(core::ProgramState& state, drives::DriveService& drives, QWidget* parent = nullptr);

    // Clears the list, rebuilds the catalogue and refills the list; true when
    // the list shows at least one log.
    bool RefreshPlaybackList();

    // The item data of a line (-10 for headings), or -1 outside the list.
    int itemData(int row) const;

    // Pixels by which the tab that begins a log line indents its text. The
    // view's own tab stop (80 pixels) would leave too little room: a line with
    // two-digit hours would lose the end of its end time at the list's width.
    // The tab is shown as this indent; the line's text keeps it.
    int tabStop() const;

private:
    core::ProgramState& state_;
    drives::DriveService& drives_;
};

} // namespace library
