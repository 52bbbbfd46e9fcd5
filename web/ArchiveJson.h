#pragma once
// The archive's answers of /api/days and /api/day as JSON (the contract of
// the page, in README "The archive in a browser").
//
// /api/days: the local days that hold audio of a present log, newest first,
// each with the number of logs whose audio overlaps it (a log across
// midnight counts in both), found by walking back from the newest log day by
// day through the index (one lookup per day that holds logs, whatever the
// number of logs); from the logs' names when the index cannot be read, and
// "index" then says why.
//
// /api/day: one local day, minute by minute: a clock minute [start + i * 60 s,
// + 60 s) is covered when a present log's audio overlaps it; its level is the
// highest short-term loudness of the index's minute rows that begin in it;
// its state is 0 (no log), 1 (audio), 2 (silence: every measured minute of a
// log in it digital silence or its peak below -60 dBFS) or 3 (covered, not
// measured yet).

#include "web/ArchiveView.h"
#include "web/LocalDays.h"

#include <string>

namespace web {

struct JsonAnswer {
    int status = 200;   // 200, or 404 with `body` the one line saying why
    std::string body;
};

JsonAnswer daysJson(ArchiveView& view);
JsonAnswer dayJson(ArchiveView& view, const LocalDate& date);

} // namespace web
