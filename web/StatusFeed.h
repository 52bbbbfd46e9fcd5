#pragma once
// The running program's status for the page: read from org.veldoran.Status
// on the session bus once a second by a thread of its own, kept as the JSON
// of /api/status, and handed to every event stream when it changes.
//
//   {"running":true,"recording":true,"drive":"C:","log":"270102143000 .wav",
//    "logStarted":1798900200,"secondsAvailable":123456,"framesLost":0,
//    "logCount":812,"peak":-12.5,"silentSeconds":0,"inputOk":true,
//    "alarms":["silence"]}
//   {"running":false}  when no VELDORAN answers (within the call's time-out)
//
// The log is its file name only: a path of the server's file system is no
// business of a browser's. Readers never wait for the bus: they take the
// status last read.

#include "remote/status/ProgramCall.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace web {

// The JSON of /api/status for one reading.
std::string statusJson(const remote::StatusReading& reading);

class StatusFeed {
public:
    StatusFeed();
    ~StatusFeed(); // stops
    StatusFeed(const StatusFeed&) = delete;
    StatusFeed& operator=(const StatusFeed&) = delete;

    // Reads the status once (so that the first answer is a real one), then
    // goes on reading it once a second on its own thread.
    void start();
    // Ends the thread and wakes every waiter, which then sees `stopped`.
    void stop();

    struct Snapshot {
        std::uint64_t version = 0; // rises with each change
        std::string json;
        bool stopped = false;
    };
    Snapshot current();
    // The status once its version is not `seen`, or at `until`, or at stop(),
    // whichever comes first.
    Snapshot waitForChange(std::uint64_t seen, std::chrono::steady_clock::time_point until);

private:
    // Goes on with the connection of the first reading.
    void poll(std::unique_ptr<remote::ProgramConnection> connection);
    void readOnce(std::unique_ptr<remote::ProgramConnection>& connection);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t version_ = 0;
    std::string json_;
    bool stopped_ = false;
    std::thread thread_;
};

} // namespace web
