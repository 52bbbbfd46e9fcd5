#pragma once
// GET /events: the logger's status as server-sent events, for the page's
// live status.
//
//   event: status
//   data: {"running":true,...}      at once, then at each change of the
//                                   status (about once a second)
//   : keep-alive                    after 15 s without an event, so that
//                                   proxies and browsers keep the stream
//
// A stream holds one of the server's threads while the page is open, waiting
// on the status feed (woken by each new status and by the stop); it looks
// each second whether its client is still there. At most kMostEventStreams
// run at once; past them, 503.

#include "web/StatusFeed.h"

#include <httplib.h>

#include <atomic>

namespace web {

inline constexpr int kMostEventStreams = 64;

// Answers in `response`. `streams` counts the streams running; `stopping`,
// once true, ends every stream at its next wake.
void answerEvents(httplib::Response& response, StatusFeed& status, std::atomic<int>& streams,
                  const std::atomic<bool>& stopping);

} // namespace web
