/*
 * Runs the options page on which the operator chooses the drives that logs are written to, with
 * the eligible drives in one list and the selected ones in another. The constructor only builds
 * the widgets; fill then loads both lists from the shared state, and as it does not clear them
 * first it is meant to run once. A change of the selection goes from the list widget into
 * state.goodDrives, then to the store and the space measurement, and ends with selectionChanged.
 * Adding a folder extends the eligible list alone, so its letter still has to be added to the
 * selection.
 */
#include "options/DriveSelectionTab.h"

#include "core/RunStep.h"
#include "logger/DriveInventory.h"
#include "logger/SettingsWriter.h"
#include "ui/MessageBox.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace options {
namespace {

// The colours carry blue in the high byte and red in the low one, the reverse of Qt's own QRgb
// order.
constexpr std::uint32_t kListCaption = 0x00FF0000; // blue
constexpr std::uint32_t kNote = 0x000000C0;        // dark red

DriveSelectionTab::FolderChooser& folderChooser()
{
    // One chooser serves the whole process. It is returned by reference so that setFolderChooser
    // can exchange it in place.
    static DriveSelectionTab::FolderChooser chooser;
    return chooser;
}

QString askForFolder(QWidget* parent)
{
    // While no chooser has been set, the test fails and Qt's folder dialog is shown. That dialog
    // returns an empty text when it is cancelled, which addFolder takes as nothing to do.
    if (const auto& chooser = folderChooser())
        return chooser(parent);
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Add folder"), QDir::homePath());
}

// An entry shows the letter and its folder ("D:  /srv/logs"); the drive
// itself, as GoodDrives holds it, is the entry's data.
QString driveOf(const QListWidgetItem* entry)
{
    // A null entry, as currentItem gives when no row is current, leads to an empty text.
    return entry ? entry->data(Qt::UserRole).toString() : QString();
}

QListWidgetItem* entryOf(const QListWidget* list, const QString& drive)
{
    // The comparison is exact and minds upper and lower case. It works because fill and addFolder
    // both put their drives in upper case before adding them.
    for (int i = 0; i < list->count(); ++i)
        if (driveOf(list->item(i)) == drive)
            return list->item(i);
    return nullptr;
}

std::vector<std::string> drivesOf(const QListWidget* list)
{
    std::vector<std::string> drives;
    // The drives come out in the order shown. SelectedDrives is sorted, so goodDrives, and with it
    // the stored Drive0, Drive1 and so on, follows that sorting.
    for (int i = 0; i < list->count(); ++i)
        drives.push_back(driveOf(list->item(i)).toStdString());
    return drives;
}

QListWidget* driveList(QWidget* parent, const char* name, const QRect& place, bool sorted)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setGeometry(place);
    // A sorted list puts each new entry in its place by its text; an unsorted one keeps the order
    // of adding.
    list->setSortingEnabled(sorted);
    return list;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, const QRect& place)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(place);
    fitText(b, Qt::AlignHCenter);
    return b;
}

} // namespace

DriveSelectionTab::FolderChooser DriveSelectionTab::setFolderChooser(FolderChooser chooser)
{
    // The former chooser is handed back, so a caller can restore it afterwards.
    return std::exchange(folderChooser(), std::move(chooser));
}

// The tab and its widgets are children of the page, so Qt deletes them together with it.
DriveSelectionTab::DriveSelectionTab(QWidget* page, const TabPlacer& at, logger::LoggerContext& ctx)
    : QObject(page), ctx_(ctx), page_(page)
{
    for (QLabel* heading : {caption(page, "Label8", QStringLiteral("Available Drives"), at(540, 720, 1455, 255),
                                    Qt::AlignHCenter),
                            caption(page, "Label6", QStringLiteral("Selected Drives"), at(3930, 720, 1455, 255),
                                    Qt::AlignHCenter)})
        setTextColour(heading, kListCaption);
    AllDrives = driveList(page, "AllDrives", at(960, 1050, 600, 1620), false);
    SelectedDrives = driveList(page, "SelectedDrives", at(4380, 1050, 600, 1620), true);
    btnDrives[0] = button(page, "btnDrives0", QStringLiteral(">>  Add to Selected list  >>"), at(1680, 1410, 2595, 300));
    btnDrives[1] =
        button(page, "btnDrives1", QStringLiteral("<<  Delete from Selected list  <<"), at(1680, 2010, 2595, 300));
    btnAddFolder = button(page, "btnAddFolder", QStringLiteral("Add folder..."), at(593, 2790, 1335, 300));
    QLabel* note = caption(page, "Label9",
                           QStringLiteral("Only Selected Drives will be used in VELDORAN time and space calculations."),
                           at(240, 3330, 5565, 255));
    setTextColour(note, kNote);

    connect(btnDrives[0], &QPushButton::clicked, this, [this] { addDrive(); });
    connect(btnDrives[1], &QPushButton::clicked, this, [this] { deleteDrive(); });
    connect(btnAddFolder, &QPushButton::clicked, this, [this] { addFolder(); });
}

QListWidgetItem* DriveSelectionTab::addEntry(QListWidget* list, const QString& drive)
{
    auto* entry = new QListWidgetItem(drive);
    // The data holds the bare drive without blanks, so lookups and saving do not depend on the
    // folder shown beside it. If the letter has no folder, the text stays the drive alone.
    entry->setData(Qt::UserRole, drive.trimmed());
    // The folder the letter stands for: two letters may stand for folders of
    // one file system, whose space is then one.
    if (const auto folder = ctx_.drives.nativePath(drive.toStdString())) {
        const QString name = QString::fromStdString(folder->string());
        entry->setText(drive + QStringLiteral("  ") + name);
        entry->setToolTip(name);
    }
    // The entry has its full text before the list takes it over, so a sorted list can place it at
    // once. From here on the list owns it.
    list->addItem(entry);
    return entry;
}

void DriveSelectionTab::fill()
{
    // Each list is loaded in its own step, so a failure in one does not leave the other empty.
    core::runStep("Load", [&] {
        for (const std::string& drive : ctx_.state.allDrives)
            addEntry(AllDrives, QString::fromStdString(drive).toUpper());
        // The first row is made current so that the add button has a drive to act on at once.
        AllDrives->setCurrentRow(0);
    });
    core::runStep("Load", [&] {
        for (const std::string& drive : ctx_.state.goodDrives)
            addEntry(SelectedDrives, QString::fromStdString(drive).toUpper());
        SelectedDrives->setCurrentRow(0);
    });
}

void DriveSelectionTab::addDrive()
{
    const int remembered = SelectedDrives->currentRow();
    const QString drive = driveOf(AllDrives->currentItem());
    // A drive that is already selected ends here: nothing is saved and no signal goes out.
    if (entryOf(SelectedDrives, drive)) {
        SelectedDrives->setCurrentRow(remembered);
        return;
    }
    // A folder that exists already, or one that cannot be made, does not stop the add.
    core::runStep("btnDrives", [&] { ctx_.drives.createFolder(drive.toStdString() + core::kLogFolder); });
    QListWidgetItem* added = addEntry(SelectedDrives, drive);
    // The state is read back from the list rather than appended to, which keeps it in the list's
    // order: adding E: to D: and F: gives D:, E:, F:.
    ctx_.state.goodDrives = drivesOf(SelectedDrives);
    // The entry itself is made current, since its row depends on where the sorting put it.
    SelectedDrives->setCurrentItem(added);
    selectionSaved();
}

void DriveSelectionTab::deleteDrive()
{
    // The last drive is never removed, so goodDrives keeps at least one entry.
    if (SelectedDrives->count() == 1) {
        ui::showMessageBox({QStringLiteral("Drive Selection Error"),
                            QStringLiteral("You must have at least one drive selected for VELDORAN to operate properly."),
                            ui::MessageIcon::Exclamation, ui::MessageButtons::Ok, page_->window()});
        return;
    }
    // takeItem hands the entry over to the caller, which has to delete it. With no current row it
    // returns null and the delete does nothing.
    delete SelectedDrives->takeItem(SelectedDrives->currentRow());
    ctx_.state.goodDrives = drivesOf(SelectedDrives);
    SelectedDrives->setCurrentRow(0);
    selectionSaved();
}

void DriveSelectionTab::selectionSaved()
{
    // goodDrives must be up to date before this call, as the stored section is rewritten whole
    // from it. No runStep is needed around it, since saveGoodDrives runs each of its steps on its
    // own.
    logger::saveGoodDrives(ctx_.store, ctx_.state.goodDrives);
    // A failed measurement does not keep selectionChanged from being sent.
    core::runStep("btnDrives", [&] { logger::RefreshDriveSpace(ctx_); });
    emit selectionChanged();
}

void DriveSelectionTab::addFolder()
{
    const QString folder = askForFolder(page_->window());
    if (folder.isEmpty())
        return;
    // It stays empty both when mapFolder returns nothing and when it throws, so either way ends in
    // the message below.
    std::optional<std::string> drive;
    core::runStep("Add folder", [&] { drive = ctx_.drives.mapFolder(folder.toStdString()); });
    if (!drive) {
        ui::showMessageBox({QStringLiteral("Add folder"),
                            QStringLiteral("The folder \"%1\" cannot be given a drive letter: it is not there, no "
                                           "letter is free, or the drive map cannot be saved.")
                                .arg(folder),
                            ui::MessageIcon::Exclamation, ui::MessageButtons::Ok, page_->window()});
        return;
    }
    const QString text = QString::fromStdString(*drive).toUpper();
    // The letter may be listed already; then its entry is only made current and the state is left
    // alone.
    QListWidgetItem* listed = entryOf(AllDrives, text);
    if (!listed) {
        std::vector<std::string>& eligible = ctx_.state.allDrives;
        // A single empty name means that no drive was eligible so far. It is replaced in the state
        // and its row removed, so {""} becomes {"E:"}, while {"D:"} becomes {"D:", "E:"}.
        if (eligible.size() == 1 && eligible.front().empty()) {
            eligible.front() = text.toStdString();
            delete AllDrives->takeItem(0);
        } else {
            eligible.push_back(text.toStdString());
        }
        listed = addEntry(AllDrives, text);
    }
    // With the letter current, the add button acts on it next.
    AllDrives->setCurrentItem(listed);
}

} // namespace options
