// Opening the writer's database, and the turns taken when it cannot be used.

#include "archive/IndexDatabase.h"

#include "platform/debug/DebugOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <unistd.h>

namespace archive {
namespace {

// Keeps the writer's index open and decides what follows when it cannot be opened or a call on it
// fails. use() opens it on demand through open(); a failed open, or a failure reported to
// callFailed(), goes to turn(), which sets the time of the next try and words the problem. For a
// corrupt file turn() also renames it and calls open() again at once.
constexpr const char* kPrefix = "Archive index: ";

// Fourteen digits and the terminator fit the buffer: 14:07:09 on 5 March 2024 gives
// 20240305140709.
std::string localStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &parts);
    return text;
}

// An error while looking counts as absent instead of throwing.
bool exists(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

} // namespace

IndexDatabase::IndexDatabase(std::string path, std::chrono::milliseconds retry)
    : path_(std::move(path)), retry_(retry), lines_(std::chrono::minutes(1))
{
}

IndexDatabase::~IndexDatabase() = default;

ArchiveIndex* IndexDatabase::use(Clock::time_point now)
{
    // nextTry_ starts at the clock's epoch, so the first call tries at once; after a failure,
    // calls return null until the retry interval is over.
    if (index_ == nullptr && now >= nextTry_)
        open(now);
    return index_.get();
}

bool IndexDatabase::callFailed(Clock::time_point now)
{
    if (index_ == nullptr)
        return false;
    // Both are taken before reset() destroys the index they come from, and the index has to be
    // gone before turn() may rename its file.
    const ArchiveIndex::Failure failure = index_->failure();
    const std::string why = index_->problem();
    index_.reset();
    return turn(failure, why, now);
}

bool IndexDatabase::takeBegunAnew()
{
    const bool begun = begunAnew_;
    begunAnew_ = false;
    return begun;
}

void IndexDatabase::open(Clock::time_point now)
{
    // Asked before the constructor runs, because opening for writing creates a missing file.
    const bool existed = exists(path_);
    auto index = std::make_unique<ArchiveIndex>(path_, ArchiveIndex::Mode::Write);
    if (!index->isOpen()) {
        turn(index->failure(), index->problem(), now);
        return;
    }
    index_ = std::move(index);
    state_ = State::Open;
    nextTry_ = now;
    problem_.clear();
    if (!existed) {
        begunAnew_ = true;
        // A file just moved aside has had its line.
        if (!movedAside_)
            debug::write(kPrefix + path_ + " was not there: a new index is begun, and fills itself from the logs\n",
                         debug::Priority::Warning);
    } else if (warned_) {
        debug::write(kPrefix + path_ + " is in use again\n", debug::Priority::Notice);
    }
    warned_ = false;
    movedAside_ = false;
    // Forgetting the last kind lets the same failure warn afresh if it returns after this use.
    warnedFailure_ = ArchiveIndex::Failure::None;
}

bool IndexDatabase::turn(ArchiveIndex::Failure failure, const std::string& why, Clock::time_point now)
{
    // Set for the newer schema too: use() looks at this time and not at state_, so such a file is
    // also opened again after the interval.
    nextTry_ = now + retry_;
    const std::string again = retry_ == std::chrono::minutes(1)
                                  ? std::string("every minute")
                                  : "every " + std::to_string(retry_.count()) + " ms";
    switch (failure) {
    case ArchiveIndex::Failure::NewerSchema:
        state_ = State::Newer;
        problem_ = path_ + " is of a newer schema than this program knows (" + why
                   + "): it is left alone and nothing is written to it";
        break;
    case ArchiveIndex::Failure::Corrupt:
        if (moveAside(why)) {
            open(now);
            if (index_ != nullptr)
                return true;
            // A new file that fails too is not moved aside again: it waits.
            state_ = State::Waiting;
            nextTry_ = now + retry_;
            return false;
        }
        state_ = State::Waiting;
        break;
    case ArchiveIndex::Failure::Locked:
        state_ = State::Waiting;
        problem_ = path_ + " is locked by another connection (" + why + "): the writes wait, and it is tried again "
                   + again;
        break;
    default:
        state_ = State::Waiting;
        problem_ = path_ + " cannot be used (" + (why.empty() ? std::string("no reason given") : why)
                   + "): the writes wait, and it is tried again " + again;
        break;
    }
    // A kind that repeats on each retry is warned of once here: Locked, Locked, then Other gives
    // two warnings. When moveAside() failed it has already recorded Corrupt, so its own warning is
    // not doubled.
    if (failure != warnedFailure_) {
        warnedFailure_ = failure;
        warn(problem_);
    }
    return false;
}

bool IndexDatabase::moveAside(const std::string& why)
{
    std::string aside = path_ + ".corrupt-" + localStamp();
    // rename() would silently replace a file of the same name, so a free one is sought, with -2,
    // then -3 after the stamp.
    for (int n = 2; exists(aside); ++n)
        aside = path_ + ".corrupt-" + localStamp() + "-" + std::to_string(n);
    if (std::rename(path_.c_str(), aside.c_str()) != 0) {
        problem_ = path_ + " is corrupt (" + why + ") and cannot be moved aside to " + aside + ": "
                   + std::strerror(errno) + "; the index is not written";
        warnedFailure_ = ArchiveIndex::Failure::Corrupt;
        warn(problem_);
        return false;
    }
    // A write-ahead log left beside a new file would be read into it.
    std::rename((path_ + "-wal").c_str(), (aside + "-wal").c_str());
    ::unlink((path_ + "-shm").c_str());
    warn(path_ + " is corrupt (" + why + "): moved aside to " + aside
         + "; a new index is begun, and fills itself from the logs");
    movedAside_ = true;
    return true;
}

void IndexDatabase::warn(const std::string& text)
{
    // Set even if the line limit holds the text back, so that open() still reports the return to
    // use.
    warned_ = true;
    const debug::RepeatLimit::Scope held(lines_);
    debug::write(kPrefix + text + "\n", debug::Priority::Warning);
}

} // namespace archive
