// The index writer's worker: one thread, its queue, and the loudness it
// measures while nothing waits.

#include "archive/IndexWriter.h"

#include "archive/IndexDatabase.h"
#include "archive/IndexSync.h"
#include "archive/IndexUpdates.h"
#include "archive/LoudnessQueue.h"
#include "archive/WorkerPriority.h"
#include "platform/debug/DebugOutput.h"
#include "platform/debug/RepeatLimit.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace archive {
namespace {

using Clock = IndexDatabase::Clock;

// The longest the writer's end waits for the writes still asked for.
constexpr auto kEndingGrace = std::chrono::seconds(3);
// Frames measured between two looks at the queue: well under a second's work.
constexpr std::int64_t kFramesPerStep = 48000;
// A write that fails for a reason other than a lock is left out when it fails
// again once the file has been opened anew.
constexpr int kTriesOfAWrite = 2;
// The most writes that wait for a file that cannot be used; older ones are left out.
constexpr std::size_t kMostWaiting = 20000;

std::int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}


} // namespace

struct IndexWriter::Worker {
    // A write: false when a call on the index failed.
    using Call = std::function<bool(Worker&, ArchiveIndex&)>;
    struct Job {
        Call call;
        bool catalogue = false; // a list of the logs, which a later list supersedes
        int failures = 0;
    };

    Worker(std::string path, const Timing& timing) : db(std::move(path), timing.retry), thread([this] { run(); }) {}

    void ask(Call call, bool catalogue = false)
    {
        {
            std::lock_guard lock(mutex);
            // Lists in a row: the last one says all the earlier ones would.
            if (catalogue && !queue.empty() && queue.back().catalogue)
                queue.pop_back();
            // While the file cannot be used the writes wait, but not without end.
            if (queue.size() >= kMostWaiting) {
                queue.pop_front();
                ++leftOut;
            }
            queue.push_back(Job{std::move(call), catalogue});
        }
        wake.notify_one();
    }

    void run();
    void runJob(Job job);
    void measure();
    ArchiveIndex* useIndex();
    bool sync(ArchiveIndex& index, std::vector<ListedLog> logs);
    void publish(); // under the lock
    void warn(const std::string& text);

    // Shared with the caller's thread, under `mutex`.
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Job> queue;
    bool busy = false;         // a job or a step is being done
    bool measuring = false;    // loudness is still to be measured
    bool ending = false;
    std::size_t leftOut = 0; // writes left out of a full queue, not yet told
    Clock::time_point endBy{};
    std::string problem;

    // The worker's own.
    IndexDatabase db;
    IndexUpdates updates;
    CatalogueSync catalogue;
    bool wasOpen = false;
    LoudnessQueue loudness;
    debug::RepeatLimit lines;

    std::thread thread; // last: starts once the rest is made
};

void IndexWriter::Worker::publish()
{
    measuring = db.isOpen() && loudness.hasWork();
    problem = db.problem();
    if (queue.empty() && !busy)
        idle.notify_all();
}

void IndexWriter::Worker::run()
{
    lowerThreadPriority();
    for (;;) {
        std::optional<Job> job;
        bool step = false;
        bool end = false;
        std::size_t notDone = 0;
        std::size_t fromFullQueue = 0;
        {
            std::unique_lock lock(mutex);
            busy = false;
            for (;;) {
                const Clock::time_point now = Clock::now();
                const bool due = !db.isOpen() && now >= db.nextTry();
                const bool mayWrite = db.isOpen() || db.dropsWrites() || due;
                if (ending && (queue.empty() || !mayWrite || now >= endBy)) {
                    notDone = queue.size();
                    queue.clear();
                    publish();
                    end = true;
                    break;
                }
                if (leftOut > 0) {
                    fromFullQueue = leftOut;
                    leftOut = 0;
                    break;
                }
                if (!queue.empty() && mayWrite) {
                    job = std::move(queue.front());
                    queue.pop_front();
                    break;
                }
                if (queue.empty() && !ending && (due || (db.isOpen() && loudness.hasWork()))) {
                    step = true;
                    break;
                }
                publish();
                if (db.isOpen())
                    wake.wait(lock);
                else
                    wake.wait_until(lock, ending ? std::min(endBy, db.nextTry()) : db.nextTry());
            }
            busy = !end;
        }
        // Lines are written with the lock let go: a caller never waits for one.
        if (notDone > 0)
            warn(std::to_string(notDone) + " writes asked for are not done as the program ends"
                 + (db.problem().empty() ? std::string() : ": " + db.problem()));
        if (end)
            return;
        if (fromFullQueue > 0) {
            const debug::RepeatLimit::Scope held(lines);
            warn(std::to_string(fromFullQueue) + " writes are left out: more than " + std::to_string(kMostWaiting)
                 + " were waiting while " + db.problem());
        }
        if (job)
            runJob(std::move(*job));
        else if (step)
            measure();
        std::lock_guard lock(mutex);
        publish();
    }
}

ArchiveIndex* IndexWriter::Worker::useIndex()
{
    ArchiveIndex* index = db.use(Clock::now());
    if (index == nullptr) {
        wasOpen = false;
        loudness.indexClosed();
        return nullptr;
    }
    if (!wasOpen) {
        wasOpen = true;
        loudness.indexOpened();
    }
    if (db.takeBegunAnew()) {
        updates.forgetChains();
        loudness.indexClosed();
        loudness.indexOpened();
        catalogue.compareWhole();
        if (catalogue.hasList() && !sync(*index, catalogue.lastList()))
            db.callFailed(Clock::now());
        return db.use(Clock::now());
    }
    return index;
}

void IndexWriter::Worker::runJob(Job job)
{
    for (;;) {
        ArchiveIndex* index = useIndex();
        if (index == nullptr) {
            if (!db.dropsWrites()) {
                std::lock_guard lock(mutex);
                queue.push_front(std::move(job));
            }
            return;
        }
        if (job.call(*this, *index)) {
            for (const std::int64_t id : updates.takeLoudnessDue())
                loudness.measureFirst(id);
            return;
        }
        const ArchiveIndex::Failure failure = index->failure();
        // A lock is waited out however long it lasts; another failure, or one
        // the file's state does not explain, would fail again.
        if (failure != ArchiveIndex::Failure::Locked) {
            ++job.failures;
            if (failure == ArchiveIndex::Failure::None || job.failures >= kTriesOfAWrite) {
                warn("a write is left out after " + std::to_string(job.failures) + " tries: "
                     + (index->problem().empty() ? std::string("the index refused it") : index->problem()));
                return;
            }
        }
        if (!db.callFailed(Clock::now())) {
            if (!db.dropsWrites()) {
                std::lock_guard lock(mutex);
                queue.push_front(std::move(job));
            }
            return;
        }
        // A new file was begun: the write goes into it.
    }
}

bool IndexWriter::Worker::sync(ArchiveIndex& index, std::vector<ListedLog> logs)
{
    const debug::RepeatLimit::Scope held(lines);
    const SyncResult result = catalogue.sync(index, std::move(logs), nowUs());
    for (const std::int64_t id : result.added)
        loudness.measureLater(id);
    return result.ok;
}

void IndexWriter::Worker::measure()
{
    ArchiveIndex* index = useIndex();
    if (index != nullptr && !loudness.step(*index, kFramesPerStep)
        && index->failure() != ArchiveIndex::Failure::None)
        db.callFailed(Clock::now());
}

void IndexWriter::Worker::warn(const std::string& text)
{
    debug::write("Archive index: " + text + "\n", debug::Priority::Warning);
}

IndexWriter::IndexWriter(std::string databasePath) : IndexWriter(std::move(databasePath), Timing{}) {}

IndexWriter::IndexWriter(std::string databasePath, const Timing& timing)
    : worker_(std::make_unique<Worker>(std::move(databasePath), timing))
{
}

IndexWriter::~IndexWriter()
{
    {
        std::lock_guard lock(worker_->mutex);
        worker_->ending = true;
        worker_->endBy = Clock::now() + kEndingGrace;
    }
    worker_->wake.notify_all();
    worker_->thread.join();
}

void IndexWriter::logStarted(const RecordedLog& log, std::int64_t timeUs)
{
    worker_->ask([=](Worker& w, ArchiveIndex& index) { return w.updates.logStarted(index, log, timeUs); });
}

void IndexWriter::firstFrameKnown(const std::string& nativePath, std::int64_t firstFrameUs, std::uint64_t stream,
                                  std::uint64_t streamFrame)
{
    worker_->ask([=](Worker& w, ArchiveIndex& index) {
        return w.updates.firstFrameKnown(index, nativePath, firstFrameUs, stream, streamFrame);
    });
}

void IndexWriter::logFinished(const std::string& recordingPath, const std::string& finishedPath, LogEnding ending,
                              std::int64_t frames, std::int64_t timeUs)
{
    worker_->ask([=](Worker& w, ArchiveIndex& index) {
        return w.updates.logFinished(index, recordingPath, finishedPath, ending, frames, timeUs);
    });
}

void IndexWriter::logRecovered(const std::string& drive, const std::string& finishedPath, std::int64_t timeUs)
{
    worker_->ask(
        [=](Worker& w, ArchiveIndex& index) { return w.updates.logRecovered(index, drive, finishedPath, timeUs); });
}

void IndexWriter::logDeleted(const std::string& nativePath, bool byOperator, const std::string& why,
                             std::int64_t timeUs)
{
    worker_->ask([=](Worker& w, ArchiveIndex& index) {
        return w.updates.logDeleted(index, nativePath, byOperator, why, timeUs);
    });
}

void IndexWriter::audioLost(std::int64_t frames, const std::string& nativePath, const std::string& drive,
                            std::int64_t timeUs)
{
    worker_->ask([=](Worker& w, ArchiveIndex& index) {
        return w.updates.audioLost(index, frames, nativePath, drive, timeUs);
    });
}

void IndexWriter::alarmChanged(bool raised, const std::string& alarm, const std::string& text,
                               const std::string& nativePath, const std::string& drive, std::int64_t timeUs)
{
    worker_->ask([=](Worker& w, ArchiveIndex& index) {
        return w.updates.alarmChanged(index, raised, alarm, text, nativePath, drive, timeUs);
    });
}

void IndexWriter::catalogueChanged(std::vector<ListedLog> logs)
{
    worker_->ask(
        [logs = std::move(logs)](Worker& w, ArchiveIndex& index) { return w.sync(index, logs); },
        true);
}

void IndexWriter::catalogueChangedFrom(std::function<std::vector<ListedLog>()> list)
{
    // Made once, however often the write is tried.
    auto made = std::make_shared<std::optional<std::vector<ListedLog>>>();
    worker_->ask(
        [list = std::move(list), made](Worker& w, ArchiveIndex& index) {
            if (!*made)
                *made = list();
            return w.sync(index, **made);
        },
        true);
}

void IndexWriter::waitUntilIdle(bool loudnessToo)
{
    std::unique_lock lock(worker_->mutex);
    worker_->idle.wait(lock, [&] {
        return worker_->queue.empty() && !worker_->busy && (!loudnessToo || !worker_->measuring);
    });
}

std::string IndexWriter::problem() const
{
    std::lock_guard lock(worker_->mutex);
    return worker_->problem;
}

} // namespace archive
