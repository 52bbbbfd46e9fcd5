/*
 * Turns the rows of the space table into megabyte figures and draws them as two stacked bar sets.
 * spaceGraphPoints does the arithmetic without any widget; showPoints keeps a copy of the points
 * it is given and rebuilds the series and axes from nothing, so no bars or ranges of an earlier
 * drawing carry over.
 */
#include "options/SpaceGraph.h"

#include "ui/UiUnits.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <algorithm>

namespace options {
namespace {

constexpr double kMegabyte = 1'000'000.0;

// Used space dark red, free space light green; the first point's bars in
// their lighter and darker shades, so that it stands apart.
constexpr std::uint32_t kUsed = 0x000000C0;
constexpr std::uint32_t kUsedApart = 0x008080FF;
constexpr std::uint32_t kFree = 0x0000C000;
constexpr std::uint32_t kFreeApart = 0x00006000;

} // namespace

std::vector<SpaceGraphPoint> spaceGraphPoints(const std::vector<core::DriveSpaceRecord>& table)
{
    std::vector<SpaceGraphPoint> points;
    points.reserve(table.size());
    for (std::size_t j = 0; j < table.size(); ++j) {
        const core::DriveSpaceRecord& row = table[j];
        // With 500,000,000 bytes in total and 200,000,000 free, the point holds 300 used and 200
        // free.
        points.push_back({QString::fromStdString(row.drive).toUpper(),
                          static_cast<double>(row.totalBytes - row.freeBytes) / kMegabyte,
                          static_cast<double>(row.freeBytes) / kMegabyte, j == 0});
    }
    return points;
}

SpaceGraph::SpaceGraph(QWidget* parent) : QChartView(parent)
{
    setObjectName(QStringLiteral("Graph1"));
    setRenderHint(QPainter::Antialiasing);
    QChart* graph = chart();
    graph->setTitle(QStringLiteral("Selected Drives"));
    graph->legend()->setAlignment(Qt::AlignBottom);
    graph->setMargins(QMargins(2, 2, 2, 2));
    graph->setBackgroundRoundness(0);
}

void SpaceGraph::showPoints(const std::vector<SpaceGraphPoint>& points)
{
    points_ = points;
    QChart* graph = chart();
    graph->removeAllSeries();
    for (QAbstractAxis* axis : graph->axes()) {
        // removeAllSeries deletes the series, but removeAxis hands the axis back to the caller, so
        // it must be deleted here.
        graph->removeAxis(axis);
        delete axis;
    }

    auto* used = new QBarSet(QStringLiteral("Used (Mb)"));
    auto* free = new QBarSet(QStringLiteral("Free (Mb)"));
    used->setColor(ui::vbColor(kUsed));
    used->setSelectedColor(ui::vbColor(kUsedApart));
    free->setColor(ui::vbColor(kFree));
    free->setSelectedColor(ui::vbColor(kFreeApart));
    QStringList categories;
    double highest = 0;
    for (const SpaceGraphPoint& point : points) {
        categories << point.label;
        *used << point.usedMegabytes;
        *free << point.freeMegabytes;
        // The two bars stand on each other, so the axis has to reach their sum: 300 used and 200
        // free need 500.
        highest = std::max(highest, point.usedMegabytes + point.freeMegabytes);
    }
    for (int j = 0; j < static_cast<int>(points.size()); ++j)
        if (points[static_cast<std::size_t>(j)].setApart) {
            // Selection serves here only to switch these bars to the selected colours set above.
            used->selectBar(j);
            free->selectBar(j);
        }

    // Everything is in before the series joins the chart, which then draws it once.
    auto* series = new QStackedBarSeries;
    series->append(used);
    series->append(free);
    auto* categoryAxis = new QBarCategoryAxis;
    // The axis drops duplicate names, so the labels have to differ or the later bars lose their
    // category.
    categoryAxis->append(categories);
    auto* valueAxis = new QValueAxis;
    // An empty table or all-zero rows would give a range of no height, hence the 1.
    valueAxis->setRange(0, highest > 0 ? highest : 1);
    valueAxis->setLabelFormat(QStringLiteral("%.0f"));
    graph->addSeries(series);
    graph->addAxis(categoryAxis, Qt::AlignBottom);
    graph->addAxis(valueAxis, Qt::AlignLeft);
    // A series can be attached only to an axis that its chart already holds.
    series->attachAxis(categoryAxis);
    series->attachAxis(valueAxis);
}

// Empty until showPoints has run once.
QStringList SpaceGraph::dataSetNames() const
{
    QStringList names;
    for (QAbstractSeries* series : chart()->series())
        if (auto* bars = qobject_cast<QStackedBarSeries*>(series))
            for (QBarSet* set : bars->barSets())
                names << set->label();
    return names;
}

} // namespace options
