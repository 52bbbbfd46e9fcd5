#pragma once
// The index writer's hold on its database file, and what it does when the file
// cannot be used. One warning line for each turn (on the debug channel, no line
// of one shape more than once a minute), and the next step:
//   - missing: made, and the index fills itself from the logs;
//   - of a newer schema than this build knows: left alone byte for byte;
//     nothing is written and the writes asked for are dropped, since no later
//     try of this build can take them;
//   - corrupt (not a database, or damaged): moved aside, with its -wal, to
//     "<file>.corrupt-YYYYMMDDHHMMSS" (local time) beside it, and a new file is
//     begun at once;
//   - locked by another connection past the busy timeout, or failing in any
//     other way (a full disk, a folder that cannot be written): closed, and
//     opened again once the retry interval has passed; the writes asked for
//     wait for it.
// Used by the writer's worker thread only.

#include "archive/ArchiveIndex.h"
#include "platform/debug/RepeatLimit.h"

#include <chrono>
#include <memory>
#include <string>

namespace archive {

class IndexDatabase {
public:
    using Clock = std::chrono::steady_clock;

    IndexDatabase(std::string path, std::chrono::milliseconds retry);
    ~IndexDatabase();
    IndexDatabase(const IndexDatabase&) = delete;
    IndexDatabase& operator=(const IndexDatabase&) = delete;

    // The open index, opening it when it is closed and a try is due; null
    // while it cannot be used.
    ArchiveIndex* use(Clock::time_point now);
    // After a call on the index failed: closes it and takes the turn its
    // failure calls for. True when a new file was begun at once (the call may
    // be made again now).
    bool callFailed(Clock::time_point now);

    // Writes asked for now are dropped rather than kept (a newer schema).
    bool dropsWrites() const { return state_ == State::Newer; }
    // True once after a new, empty file was begun: the caller fills it again.
    bool takeBegunAnew();
    // When use() will next try to open the file; now when it is open.
    Clock::time_point nextTry() const { return nextTry_; }
    bool isOpen() const { return index_ != nullptr; }
    // "" while the index is in use; otherwise why not, in words.
    const std::string& problem() const { return problem_; }

private:
    enum class State { Closed, Open, Newer, Waiting };
    void open(Clock::time_point now);
    // Takes the turn for an index that is not usable; true when a new file was begun.
    bool turn(ArchiveIndex::Failure failure, const std::string& why, Clock::time_point now);
    bool moveAside(const std::string& why);
    void warn(const std::string& text);

    std::string path_;
    std::chrono::milliseconds retry_;
    std::unique_ptr<ArchiveIndex> index_;
    State state_ = State::Closed;
    Clock::time_point nextTry_{};
    std::string problem_;
    bool begunAnew_ = false;
    bool warned_ = false; // a warning was written since the index was last in use
    bool movedAside_ = false; // the file was moved aside since the index was last in use
    ArchiveIndex::Failure warnedFailure_ = ArchiveIndex::Failure::None; // the last one warned of
    debug::RepeatLimit lines_;
};

} // namespace archive
