// The tabs "Drive Selection" and "Drives": adding and removing recording
// drives on a drive map of the test's own, the section "GoodDrives" rewritten
// whole, the space chart and graph, and "Add folder...".

#include "tests/options/OptionsFixture.h"

#include "core/Formatting.h"
#include "options/DriveSelectionTab.h"
#include "options/DrivesTab.h"
#include "options/RecordingTab.h"
#include "options/SpaceGraph.h"
#include "platform/drives/MappedDriveService.h"
#include "tests/support/LocaleScope.h"
#include "tests/support/PrivateHome.h"
#include "ui/MessageBox.h"
#include "ui/UiUnits.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

using settings::KeyValues;

// Runs the whole program over a map of four drives, C: to F:, and works the drive tabs of the
// options dialog by choosing rows and clicking buttons. Stored drives go into the settings before
// start(), because the main window loads them then; the body given to withOptions acts on the open
// dialog. A change is followed through the lists, the settings file, the folders on disk and the
// window's state, which have to agree. A replaced message box presenter or folder chooser is put
// back at the end of its test. The graph's arithmetic is tested apart, with no window.
class Drives : public OptionsFixture {
protected:
    void SetUp() override
    {
        // The base goes first: mapDrives puts its folders under the test's folder and makes the
        // drive service anew.
        OptionsFixture::SetUp();
        mapDrives("CDEF");
    }
    // Keeps the row order, so comparing with listed() checks the order of the drives as well as
    // their presence.
    static QStringList texts(const QListWidget* list)
    {
        QStringList all;
        for (int i = 0; i < list->count(); ++i)
            all << list->item(i)->text();
        return all;
    }
    // The entries the lists show for drives of the test's map: each letter and its folder.
    QStringList listed(const std::string& letters) const
    {
        QStringList all;
        // Both placeholders are filled in one pass, so a folder whose name contains "%1" is not
        // expanded again. The two blanks after the colon belong to the entry.
        for (const char letter : letters)
            all << QStringLiteral("%1:  %2").arg(QChar(letter), QString::fromStdString(folderOf(letter)));
        return all;
    }
    // `drive` is the letter with its colon, such as "D:". The blank added to it ends the match at
    // the colon. If no entry matches, the current row stays where it was and nothing is reported
    // here.
    static void choose(QListWidget* list, const QString& drive)
    {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().startsWith(drive + QLatin1Char(' ')))
                list->setCurrentRow(i);
    }
};

// C: and E: are stored so that D: has to go between them. The new entry must become Drive1 and
// push E: from Drive1 to Drive2, which an append at the end would not do.
TEST_F(Drives, addingASelectsItInItsPlaceCreatesItsFolderAndRewritesTheSection)
{
    store_->saveSetting("GoodDrives", "Drive0", "C:");
    store_->saveSetting("GoodDrives", "Drive1", "E:");
    shell::MainWindow& window = start();
    withOptions([&](options::Setup& setup) {
        options::DriveSelectionTab& tab = setup.driveSelection();
        EXPECT_EQ(texts(tab.AllDrives), listed("CDEF"));
        EXPECT_EQ(tab.AllDrives->item(1)->toolTip().toStdString(), folderOf('D'));
        EXPECT_EQ(texts(tab.SelectedDrives), listed("CE"));
        // The folder must be missing now, or finding it after the click would prove nothing. A
        // failed ASSERT inside this lambda leaves the lambda only: the dialog is still closed and
        // the test goes on after withOptions.
        ASSERT_FALSE(std::filesystem::exists(folderOf('D') + "/Veldoran Log Data"));

        choose(tab.AllDrives, "D:");
        // Button 0 adds the drive chosen in AllDrives; button 1, used in the next test, removes
        // the one chosen in SelectedDrives.
        tab.btnDrives[0]->click();
        EXPECT_EQ(texts(tab.SelectedDrives), listed("CDE"));
        EXPECT_EQ(tab.SelectedDrives->currentItem()->text(), listed("D").front());
        EXPECT_EQ(section("GoodDrives"), (KeyValues{{"Drive0", "C:"}, {"Drive1", "D:"}, {"Drive2", "E:"}}));
        EXPECT_TRUE(std::filesystem::is_directory(folderOf('D') + "/Veldoran Log Data"));
        EXPECT_EQ(window.state().goodDrives, (std::vector<std::string>{"C:", "D:", "E:"}));
        const auto& table = window.state().driveSpaceTable;
        // Three selected drives and the row of totals make four. Graph1 draws the totals too and
        // has four points, while Grid1 leaves them out and has three rows.
        ASSERT_EQ(table.size(), 4u) << "the space table follows at once";
        EXPECT_EQ(table[1].drive, "D:");
        EXPECT_EQ(setup.drives().Graph1->points().size(), 4u);
        EXPECT_EQ(setup.drives().Grid1->rowCount(), 3);

        // A drive that is selected already: nothing is saved, the selection stays.
        const std::string saved = settingsText();
        // Row 2 is E:, deliberately not the drive about to be added: had the refused click
        // selected C:, the current row would become 0.
        tab.SelectedDrives->setCurrentRow(2);
        choose(tab.AllDrives, "C:");
        tab.btnDrives[0]->click();
        EXPECT_EQ(texts(tab.SelectedDrives), listed("CDE"));
        EXPECT_EQ(tab.SelectedDrives->currentRow(), 2);
        EXPECT_EQ(settingsText(), saved);
    });
}

// Removes D:, then C:, then tries F:. Taking out D: must move F: from Drive2 to Drive1 and leave
// no Drive2 behind, since the section is compared as a whole.
TEST_F(Drives, deletingADriveLeavesExactlyTheKeysOfTheOthersAndTheLastOneIsRefused)
{
    store_->saveSetting("GoodDrives", "Drive0", "C:");
    store_->saveSetting("GoodDrives", "Drive1", "D:");
    store_->saveSetting("GoodDrives", "Drive2", "F:");
    shell::MainWindow& window = start();
    std::vector<ui::MessageBoxRequest> boxes;
    // Answers the box at once instead of showing it, so the click that raises it returns without
    // an operator. The lambda refers to `boxes` on this test's stack and must not stay installed
    // after the test.
    const auto previous = ui::setMessageBoxPresenter([&](const ui::MessageBoxRequest& request) {
        boxes.push_back(request);
        return ui::MessageResult::Ok;
    });
    withOptions([&](options::Setup& setup) {
        options::DriveSelectionTab& tab = setup.driveSelection();
        tab.SelectedDrives->setCurrentRow(1);
        tab.btnDrives[1]->click();
        EXPECT_EQ(texts(tab.SelectedDrives), listed("CF"));
        EXPECT_EQ(tab.SelectedDrives->currentRow(), 0);
        EXPECT_EQ(section("GoodDrives"), (KeyValues{{"Drive0", "C:"}, {"Drive1", "F:"}}));
        EXPECT_TRUE(std::filesystem::is_directory(folderOf('D') + "/Veldoran Log Data")) << "its folder stays";

        // No row is chosen first: the removal above left row 0 current, so this click removes C:.
        tab.btnDrives[1]->click();
        EXPECT_EQ(section("GoodDrives"), (KeyValues{{"Drive0", "F:"}}));
        const std::string saved = settingsText();
        const QString time = setup.recording().TA->text();
        // The two removals that succeeded raised no box, so the single box counted below comes
        // from the third click.
        EXPECT_TRUE(boxes.empty());
        tab.btnDrives[1]->click();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Drive Selection Error");
        EXPECT_EQ(boxes[0].text, "You must have at least one drive selected for VELDORAN to operate properly.");
        EXPECT_EQ(boxes[0].icon, ui::MessageIcon::Exclamation);
        EXPECT_EQ(boxes[0].buttons, ui::MessageButtons::Ok);
        EXPECT_EQ(texts(tab.SelectedDrives), listed("F"));
        EXPECT_EQ(settingsText(), saved);
        EXPECT_EQ(setup.recording().TA->text(), time);
        EXPECT_EQ(window.state().goodDrives, (std::vector<std::string>{"F:"}));
    });
    // Placed after withOptions so that it also runs when an ASSERT in the body returned early.
    ui::setMessageBoxPresenter(previous);
}

// With two drives the table has C: in row 0, E: in row 1 and the totals in row 2. Grid1 shows the
// drives, Grid2 the headings and Grid3 the totals.
TEST_F(Drives, theChartShowsEachDriveWithItsFolderAndTheTotalsOfEachFileSystemOnce)
{
    LocaleScope locale("en_US");
    store_->saveSetting("GoodDrives", "Drive0", "C:");
    store_->saveSetting("GoodDrives", "Drive1", "E:");
    shell::MainWindow& window = start();
    withOptions([&](options::Setup& setup) {
        options::DrivesTab& tab = setup.drives();
        const auto& table = window.state().driveSpaceTable;
        ASSERT_EQ(table.size(), 3u);
        // A megabyte is 1,000,000 bytes here, not 1,048,576: 1,500,000,000 bytes become 1500
        // before formatting.
        const auto mb = [](std::int64_t bytes) { return core::formatGroupedTwoDecimals(bytes / 1'000'000.0); };
        const auto cell = [](QTableWidget* grid, int row, int column) { return grid->item(row, column)->text(); };
        EXPECT_EQ(cell(tab.Grid2, 0, 0), "Drive");
        EXPECT_EQ(cell(tab.Grid2, 0, 1), "FreeSpace (Mb)");
        EXPECT_EQ(cell(tab.Grid2, 0, 2), "TotalSpace (Mb)");
        EXPECT_TRUE(tab.Grid2->font().bold());
        EXPECT_EQ(cell(tab.Grid3, 0, 0), "ALL");
        // C: and E: are folders of one file system (the test's): its space counts once.
        EXPECT_EQ(table[2].freeBytes, table[0].freeBytes);
        EXPECT_EQ(table[2].totalBytes, table[0].totalBytes);
        EXPECT_EQ(cell(tab.Grid3, 0, 1), mb(table[2].freeBytes));
        EXPECT_EQ(cell(tab.Grid3, 0, 2), mb(table[2].totalBytes));
        ASSERT_EQ(tab.Grid1->rowCount(), 2);
        EXPECT_EQ(cell(tab.Grid1, 0, 0), listed("C").front());
        EXPECT_EQ(cell(tab.Grid1, 1, 0), listed("E").front());
        EXPECT_EQ(tab.Grid1->item(1, 0)->toolTip(), listed("E").front()) << "the folder cut off by the column";
        EXPECT_EQ(cell(tab.Grid1, 1, 1), mb(table[1].freeBytes));
        // The alignment value also carries vertical flags; the mask drops them so that only left
        // or right is compared.
        EXPECT_EQ(tab.Grid1->item(1, 0)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        EXPECT_EQ(tab.Grid1->item(1, 2)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        // Column widths are given in twips, 1440 to the inch: at 96 dpi, 1500 twips are 100
        // pixels.
        EXPECT_EQ(tab.Grid1->columnWidth(0), ui::twipsToPixels(800, ui::screenDpi()));
        EXPECT_EQ(tab.Grid1->columnWidth(2), ui::twipsToPixels(1500, ui::screenDpi()));

        const auto& points = tab.Graph1->points();
        ASSERT_EQ(points.size(), static_cast<std::size_t>(tab.Grid1->rowCount() + 1));
        EXPECT_EQ(points.back().label, "ALL");
        EXPECT_TRUE(points.front().setApart);
        EXPECT_FALSE(points.back().setApart);
        // The graph draws the figures of the refresh before the chart's own (a
        // real disk's free space moves in between): its sums hold within itself.
        EXPECT_EQ(points[1].label, "E:");
        // The tolerance of 1e-6 megabytes is one byte, enough for rounding in the division but not
        // for a second count of the same disk.
        EXPECT_NEAR(points[2].freeMegabytes, points[0].freeMegabytes, 1e-6);
        EXPECT_NEAR(points[2].usedMegabytes, points[0].usedMegabytes, 1e-6);
        EXPECT_EQ(tab.Graph1->dataSetNames().size(), 2);
        EXPECT_EQ(tab.Graph1->chart()->title(), "Selected Drives");

        // The graph first; a click on either shows the other, any number of times.
        setup.SSTab1->setCurrentIndex(options::Setup::Drives);
        // A widget counts as visible only while its parents are shown, so the tab had to be
        // brought to the front before these checks.
        EXPECT_TRUE(tab.frmGraph->isVisible());
        EXPECT_FALSE(tab.frmGrid->isVisible());
        // The first round returns to the graph by a click on Grid1, the second by one on Grid2, so
        // both grids are tried and the graph is left twice.
        for (int round = 0; round < 2; ++round) {
            // Clicks are sent to the viewport because Qt's scroll areas take their mouse events
            // there, not on the outer widget.
            QTest::mouseClick(tab.Graph1->viewport(), Qt::LeftButton);
            // The panel need not have changed by the time mouseClick returns, so the test lets the
            // program run for up to two seconds.
            ASSERT_TRUE(runUntil([&] { return tab.frmGrid->isVisible(); }, 2000));
            EXPECT_FALSE(tab.frmGraph->isVisible());
            QTest::mouseClick(round ? tab.Grid2->viewport() : tab.Grid1->viewport(), Qt::LeftButton);
            ASSERT_TRUE(runUntil([&] { return tab.frmGraph->isVisible(); }, 2000));
            EXPECT_FALSE(tab.frmGrid->isVisible());
        }
    });
}

TEST(SpaceGraphPoints, oneCategoryPerRowOfTheTableUsedAndFreeInMegabytes)
{
    // Each record holds the drive, its total bytes and its free bytes. For C:, 4,000,000,000 less
    // 1,500,000,000 leaves 2,500,000,000 used, or 2500 megabytes. The pair of -1 stands for a
    // query that failed.
    const std::vector<core::DriveSpaceRecord> table = {
        {"C:", 4'000'000'000, 1'500'000'000}, {"d:", -1, -1}, {"ALL", 3'999'999'999, 1'499'999'999}};
    const auto points = options::spaceGraphPoints(table);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].label, "C:");
    EXPECT_DOUBLE_EQ(points[0].usedMegabytes, 2500.0);
    EXPECT_DOUBLE_EQ(points[0].freeMegabytes, 1500.0);
    EXPECT_TRUE(points[0].setApart);
    // The label is in capitals although the record says "d:".
    EXPECT_EQ(points[1].label, "D:");
    EXPECT_DOUBLE_EQ(points[1].usedMegabytes, 0.0) << "a failed query";
    // The -1 is divided like any other figure and is not raised to zero, while used space comes to
    // -1 less -1, which is 0.
    EXPECT_DOUBLE_EQ(points[1].freeMegabytes, -0.000001);
    EXPECT_FALSE(points[1].setApart);
    EXPECT_EQ(points[2].label, "ALL");
}

TEST_F(Drives, addFolderGivesAFolderOfTheOperatorsChoiceTheNextFreeLetterForGood)
{
    const std::string nas = path("nas share");
    std::filesystem::create_directories(nas);
    // The answers to four clicks, in order: a new folder, the same one with a trailing slash, the
    // folder D: already has, and a null string for a chooser closed without a choice.
    std::vector<QString> chosen = {QString::fromStdString(nas), QString::fromStdString(nas + "/"),
                                   QString::fromStdString(folderOf('D')), QString()};
    std::size_t asked = 0;
    // Each call takes the next answer; at() throws on a fifth call instead of reading past the
    // end.
    const auto previous = options::DriveSelectionTab::setFolderChooser([&](QWidget*) { return chosen.at(asked++); });
    shell::MainWindow& window = start();
    withOptions([&](options::Setup& setup) {
        options::DriveSelectionTab& tab = setup.driveSelection();
        tab.btnAddFolder->click();
        const QString g = QString::fromStdString("G:  " + nas);
        EXPECT_EQ(texts(tab.AllDrives), listed("CDEF") << g);
        EXPECT_EQ(tab.AllDrives->currentItem()->text(), g);
        EXPECT_EQ(tab.AllDrives->currentItem()->toolTip().toStdString(), nas);
        EXPECT_EQ(window.state().allDrives.back(), "G:");
        const std::string map = testsupport::readFile(path("config/Veldoran/drives.ini"));
        // The line break in front pins the key to the start of a line, so a "G=" inside some path
        // cannot match.
        EXPECT_NE(map.find("\nG=" + nas + "\n"), std::string::npos) << map;
        // Searching backwards from position 0 can match only at the very start, so 0 means that
        // the file still begins with the line for C:.
        EXPECT_EQ(map.rfind("C=" + folderOf('C') + "\n", 0), 0u) << "the lines there stay";

        for (int again = 0; again < 2; ++again) { // the same folder, then a mapped drive's folder
            tab.btnAddFolder->click();
            EXPECT_EQ(tab.AllDrives->count(), 5) << "a mapped folder gets no second letter";
        }
        // The second pass answered with D:'s folder, so the existing entry for D: becomes current
        // instead of a new one being made.
        EXPECT_EQ(tab.AllDrives->currentItem()->text(), listed("D").front());
        EXPECT_EQ(testsupport::readFile(path("config/Veldoran/drives.ini")), map);
        tab.btnAddFolder->click(); // nothing chosen
        EXPECT_EQ(tab.AllDrives->count(), 5);

        // Ready to be selected like any drive.
        choose(tab.AllDrives, "G:");
        tab.btnDrives[0]->click();
        // C: is there although this test stored no drive: start-up writes the first drive itself
        // when none is stored.
        EXPECT_EQ(section("GoodDrives"), (KeyValues{{"Drive0", "C:"}, {"Drive1", "G:"}}));
        EXPECT_TRUE(std::filesystem::is_directory(nas + "/Veldoran Log Data"));
    });
    options::DriveSelectionTab::setFolderChooser(previous);
    // Four clicks used four answers, so the chooser was asked once per click.
    EXPECT_EQ(asked, chosen.size());

    // The next start knows the letter.
    window_.reset();
    // The new service reads the map from disk, so G: can come only from what was written there.
    // The window was destroyed before the service it ran over is replaced.
    drives_ = std::make_unique<drives::MappedDriveService>(path("config/Veldoran/drives.ini"));
    EXPECT_EQ(start().state().allDrives, (std::vector<std::string>{"C:", "D:", "E:", "F:", "G:"}));
    EXPECT_EQ(window_->state().goodDrives, (std::vector<std::string>{"C:", "G:"}));
}

} // namespace
