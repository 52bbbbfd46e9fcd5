#pragma once
// The tab "Drive Selection": the eligible drives `AllDrives` (in the order the
// machine lists them) and the selected drives `SelectedDrives` (kept sorted),
// with the buttons that move a drive between them, and "Add folder...", which
// gives a folder of the operator's choice the next free drive letter.
//
// A drive here is a letter standing for a folder; each entry shows the letter
// and that folder ("D:  /srv/logs"; the letter alone for a drive that is not
// there), and its tooltip the folder.
//
// Add (btnDrives(0)): the selected eligible drive, unless it is selected
// already, gets its log folder, joins the selected list and is selected
// there. Delete (btnDrives(1)): the selected entry leaves the list, unless it
// is the last one ("Drive Selection Error"); its folder and logs stay. After
// either: GoodDrives follows the list, the section "GoodDrives" is rewritten
// whole in the list's order, the space table is refreshed, and
// selectionChanged() lets the dialog redraw its graph, chart and estimates.
//
// "Add folder..." asks for a folder; the drive service gives it its letter for
// good (a folder that has one keeps it) and the drive joins the eligible list,
// selected there, ready to be added. The selection itself does not change.

#include "logger/LoggerContext.h"
#include "options/SetupControls.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace options {

class DriveSelectionTab : public QObject {
    Q_OBJECT
public:
    DriveSelectionTab(QWidget* page, const TabPlacer& at, logger::LoggerContext& ctx);

    // The lists from AllDrives and GoodDrives, upper-cased, each with its first
    // entry selected.
    void fill();
    void addDrive();
    void deleteDrive();
    void addFolder();

    // Asks the operator for a folder: the empty text when none was chosen.
    // QFileDialog by default; tests answer it themselves.
    using FolderChooser = std::function<QString(QWidget* parent)>;
    // Installs a chooser (an empty one restores the dialog); returns the previous.
    static FolderChooser setFolderChooser(FolderChooser chooser);

    QListWidget* AllDrives = nullptr;
    QListWidget* SelectedDrives = nullptr;
    std::array<QPushButton*, 2> btnDrives{};
    QPushButton* btnAddFolder = nullptr;

signals:
    void selectionChanged();

private:
    QListWidgetItem* addEntry(QListWidget* list, const QString& drive);
    void selectionSaved();

    logger::LoggerContext& ctx_;
    QWidget* page_;
};

} // namespace options
