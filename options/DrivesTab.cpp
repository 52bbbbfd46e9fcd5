/*
 * Builds two frames on one page, a chart of three grids and a graph, and fills both from the space
 * table in the shared logger state. The constructor gives the frames the same rectangle and
 * connects clicks that swap which one is visible. BuildChart refreshes the table and then writes
 * the grids, while BuildGraph turns the table's current rows into points. Both rely on the "ALL"
 * row being the last record.
 */
#include "options/DrivesTab.h"

#include "core/Formatting.h"
#include "core/RunStep.h"
#include "logger/DriveInventory.h"
#include "options/SpaceGraph.h"
#include "ui/UiUnits.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QTableWidget>

#include <stdexcept>

namespace options {
namespace {

// The sum, 3800 twips, stays within the 3915 of each grid, whose horizontal scroll bar is off. At
// 96 dpi the 800 is about 53 pixels (800 * 96 / 1440).
constexpr int kColumnWidths[] = {800, 1500, 1500}; // twips
constexpr Qt::Alignment kColumnAlignments[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight};

QTableWidget* grid(QWidget* parent, const char* name, const QRect& place)
{
    auto* table = new QTableWidget(parent);
    table->setObjectName(QLatin1String(name));
    table->setGeometry(place);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setFrameStyle(QFrame::Box | QFrame::Plain);
    return table;
}

// Three columns, as many rows as asked for; widths and alignments of the design.
void shape(QTableWidget* table, int rows, double dpi)
{
    table->setColumnCount(3);
    // Lowering the count deletes the cells of the rows cut off.
    table->setRowCount(rows);
    for (int column = 0; column < 3; ++column)
        table->setColumnWidth(column, ui::twipsToPixels(kColumnWidths[column], dpi));
}

// A text missing from the list gives an empty cell. The table owns each new item and deletes the
// one it replaces, so a row can be set again.
void setRow(QTableWidget* table, int row, const QStringList& texts)
{
    for (int column = 0; column < 3; ++column) {
        auto* cell = new QTableWidgetItem(texts.value(column));
        cell->setTextAlignment(kColumnAlignments[column] | Qt::AlignVCenter);
        // The drive column is as narrow as the chart was drawn, and a letter's
        // folder rarely fits it: the whole text shows when the pointer rests there.
        if (column == 0)
            cell->setToolTip(cell->text());
        table->setItem(row, column, cell);
    }
}

// Megabytes are decimal: 635,040,000 bytes count as 635.04.
QString megabytes(std::int64_t bytes)
{
    return core::formatGroupedTwoDecimals(static_cast<double>(bytes) / 1'000'000.0);
}

// The order must match the header texts set in BuildChart and the column alignments.
QStringList rowTexts(const core::DriveSpaceRecord& row)
{
    return {QString::fromStdString(row.drive), megabytes(row.freeBytes), megabytes(row.totalBytes)};
}

} // namespace

DrivesTab::DrivesTab(QWidget* page, const TabPlacer& at, logger::LoggerContext& ctx)
    : QObject(page), ctx_(ctx), dpi_(at.dpi())
{
    // The grids and the graph are children of a frame, so their twips count from the frame's
    // corner and no page origin is subtracted.
    const TabPlacer inFrame({0, 0}, dpi_);

    frmGrid = new QGroupBox(QStringLiteral("Click on chart to show graph"), page);
    frmGrid->setObjectName(QStringLiteral("frmGrid"));
    frmGrid->setGeometry(at(120, 660, 5775, 2985));
    Grid2 = grid(frmGrid, "Grid2", inFrame(900, 480, 3915, 285));
    Grid2->setFont(sansSerif(8.25, true));
    Grid3 = grid(frmGrid, "Grid3", inFrame(900, 780, 3915, 285));
    Grid1 = grid(frmGrid, "Grid1", inFrame(900, 1080, 3915, 1665));
    for (QTableWidget* strip : {Grid2, Grid3}) {
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // One row fills the strip's inside exactly, so a strip needs no scroll bar.
        strip->verticalHeader()->setDefaultSectionSize(strip->contentsRect().height());
    }
    // Taken from Grid2, since Grid1 is taller and holds several rows of that same height.
    Grid1->verticalHeader()->setDefaultSectionSize(Grid2->contentsRect().height());
    frmGrid->hide();

    frmGraph = new QGroupBox(QStringLiteral("Click on graph to show chart"), page);
    frmGraph->setObjectName(QStringLiteral("frmGraph"));
    frmGraph->setGeometry(at(120, 660, 5775, 2985));
    Graph1 = new SpaceGraph(frmGraph);
    Graph1->setGeometry(inFrame(690, 210, 4365, 2685));

    // A scroll area receives its mouse events on the viewport, so the watcher goes there and not
    // on the table.
    for (QTableWidget* table : {Grid1, Grid2, Grid3})
        onClick(table->viewport(), [this] { showGraph(); });
    onClick(Graph1->viewport(), [this] { showChart(); });
}

// Changes visibility only: the figures are those of the last build.
void DrivesTab::showGraph()
{
    frmGrid->hide();
    frmGraph->show();
}

void DrivesTab::showChart()
{
    frmGrid->show();
    frmGraph->hide();
}

void DrivesTab::BuildChart()
{
    const char* const where = "BuildChart";
    // A reference, so the later steps see the table as the refresh left it.
    const std::vector<core::DriveSpaceRecord>& table = ctx_.state.driveSpaceTable;
    core::runStep(where, [&] { logger::RefreshDriveSpace(ctx_); });
    core::runStep(where, [&] {
        for (QTableWidget* g : {Grid1, Grid2, Grid3})
            shape(g, 1, dpi_);
    });
    core::runStep(where, [&] { setRow(Grid2, 0, {"Drive", "FreeSpace (Mb)", "TotalSpace (Mb)"}); });
    core::runStep(where, [&] {
        // Checked first because back() on an empty vector is undefined; the exception ends this
        // step only.
        if (table.empty())
            throw std::runtime_error("the space table has no \"ALL\" row");
        setRow(Grid3, 0, rowTexts(table.back()));
    });
    core::runStep(where, [&] {
        if (table.size() < 2)
            throw std::runtime_error("the space table has no drive rows");
        // The "ALL" row is left out: three records give Grid1 rows 0 and 1, and the third is in
        // Grid3.
        const int rows = static_cast<int>(table.size()) - 1;
        shape(Grid1, rows, dpi_);
        for (int i = 0; i < rows; ++i) {
            QStringList texts = rowTexts(table[static_cast<std::size_t>(i)]);
            // Each letter with its folder: letters on one file system show one
            // space twice, which "ALL" counts once.
            if (const auto folder = ctx_.drives.nativePath(table[static_cast<std::size_t>(i)].drive))
                texts[0] += QStringLiteral("  ") + QString::fromStdString(folder->string());
            setRow(Grid1, i, texts);
        }
    });
}

void DrivesTab::BuildGraph()
{
    // Making the points and drawing them share one step: if the first throws, the graph keeps what
    // it showed.
    core::runStep("BuildGraph", [&] {
        Graph1->showPoints(spaceGraphPoints(ctx_.state.driveSpaceTable));
        Graph1->setVisible(true);
    });
}

} // namespace options
