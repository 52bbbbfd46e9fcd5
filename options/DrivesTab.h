#pragma once
// The tab "Drives": the space of the selected drives as a chart (`frmGrid`:
// the header strip `Grid2`, the totals strip `Grid3` of the "ALL" row, one row
// per drive in `Grid1`, its letter followed by its folder: "D:  /srv/logs")
// or as a graph (`frmGraph` with `Graph1`), one of the
// two shown at a time. Each opening starts with the graph; a click on any
// grid shows the graph, a click on the graph shows the chart.
//
// BuildChart refreshes the space table first and fills the grids from it;
// BuildGraph draws the table as it is, without refreshing it. Each step runs
// even if an earlier one failed.

#include "logger/LoggerContext.h"
#include "options/SetupControls.h"

#include <QObject>

class QGroupBox;
class QTableWidget;

namespace options {

class SpaceGraph;

class DrivesTab : public QObject {
    Q_OBJECT
public:
    DrivesTab(QWidget* page, const TabPlacer& at, logger::LoggerContext& ctx);

    void BuildChart();
    void BuildGraph();
    void showGraph();
    void showChart();

    QGroupBox* frmGrid = nullptr;
    QTableWidget* Grid1 = nullptr;
    QTableWidget* Grid2 = nullptr;
    QTableWidget* Grid3 = nullptr;
    QGroupBox* frmGraph = nullptr;
    SpaceGraph* Graph1 = nullptr;

private:
    logger::LoggerContext& ctx_;
    double dpi_;
};

} // namespace options
