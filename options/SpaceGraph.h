#pragma once
// The graph `Graph1` of the tab "Drives": used and free megabytes of each
// selected drive and of all of them together, as stacked bars, one category
// per row of the space table with the "ALL" row last.
//
// The points are made from the space table by spaceGraphPoints, which reads
// no screen, so its figures can be checked on their own; the view draws them
// once they are all in.

#include "core/ProgramState.h"

#include <QChartView>
#include <QString>

#include <vector>

namespace options {

struct SpaceGraphPoint {
    QString label;         // the row's drive in upper case ("ALL" for the sums)
    double usedMegabytes;  // (total - free) / 1,000,000
    double freeMegabytes;  // free / 1,000,000
    bool setApart;         // the first point is drawn apart from the others
};

// One point per row of the table, in its order.
std::vector<SpaceGraphPoint> spaceGraphPoints(const std::vector<core::DriveSpaceRecord>& table);

class SpaceGraph : public QChartView {
    Q_OBJECT
public:
    explicit SpaceGraph(QWidget* parent = nullptr);

    // Replaces what the graph shows; it is drawn once all points are in.
    void showPoints(const std::vector<SpaceGraphPoint>& points);

    // What it shows now: the points and the two data sets' names.
    const std::vector<SpaceGraphPoint>& points() const { return points_; }
    QStringList dataSetNames() const;

private:
    std::vector<SpaceGraphPoint> points_;
};

} // namespace options
