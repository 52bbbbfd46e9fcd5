// The index writer's worker: one thread, its queue, and the loudness it
// measures while nothing waits.

#include "archive/IndexWriter.h"

#include "archive/IndexDatabase.h"
#include "archive/IndexSync.h"
#include "archive/IndexUpdates.h"
#include "archive/LoudnessScan.h"
#include "platform/debug/DebugOutput.h"
#include "platform/debug/RepeatLimit.h"

#include <linux/ioprio.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace archive {
namespace {

using Clock = IndexDatabase::Clock;

constexpr int kWorkerNice = 19;
// The longest the writer's end waits for the writes still asked for.
constexpr auto kEndingGrace = std::chrono::seconds(3);
// Frames measured between two looks at the queue: well under a second's work.
constexpr std::int64_t kFramesPerStep = 48000;
// A write that fails for a reason other than a lock is left out when it fails
// again once the file has been opened anew.
constexpr int kTriesOfAWrite = 2;

std::int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Priorities of the calling thread alone (Linux keeps them per thread).
void lowerCpuPriority() { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkerNice); }
void setIoPriority(int ioClass, int level)
{
    ::syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, ::gettid(), IOPRIO_PRIO_VALUE(ioClass, level));
}
void ioForWrites() { setIoPriority(IOPRIO_CLASS_BE, 7); }
void ioForMeasuring() { setIoPriority(IOPRIO_CLASS_IDLE, 0); }

} // namespace

struct IndexWriter::Worker {
    // A write: false when a call on the index failed.
    using Call = std::function<bool(Worker&, ArchiveIndex&)>;
    struct Job {
        Call call;
        int failures = 0;
    };
    struct Scan {
        std::int64_t logId = 0;
        std::unique_ptr<LoudnessScan> scan;
    };

    Worker(std::string path, const Timing& timing) : db(std::move(path), timing.retry), thread([this] { run(); }) {}

    void ask(Call call)
    {
        {
            std::lock_guard lock(mutex);
            queue.push_back(Job{std::move(call)});
        }
        wake.notify_one();
    }

    void run();
    void runJob(Job job);
    void measure();
    ArchiveIndex* useIndex();
    bool sync(ArchiveIndex& index);
    bool hasLoudnessWork() const { return scan.scan != nullptr || !loudnessQueue.empty() || lookForMissing; }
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
    Clock::time_point endBy{};
    std::string problem;

    // The worker's own.
    IndexDatabase db;
    IndexUpdates updates;
    std::vector<ListedLog> catalogue;
    bool haveCatalogue = false;
    bool wasOpen = false;
    std::deque<std::int64_t> loudnessQueue;
    std::set<std::int64_t> tried; // measured (or failed to be) in this run
    bool lookForMissing = false;
    Scan scan;
    debug::RepeatLimit lines;

    std::thread thread; // last: starts once the rest is made
};

void IndexWriter::Worker::publish()
{
    measuring = db.isOpen() && hasLoudnessWork();
    problem = db.problem();
    if (queue.empty() && !busy)
        idle.notify_all();
}

void IndexWriter::Worker::run()
{
    lowerCpuPriority();
    ioForWrites();
    for (;;) {
        std::optional<Job> job;
        bool step = false;
        {
            std::unique_lock lock(mutex);
            busy = false;
            for (;;) {
                const Clock::time_point now = Clock::now();
                const bool due = !db.isOpen() && now >= db.nextTry();
                const bool mayWrite = db.isOpen() || db.dropsWrites() || due;
                if (ending && (queue.empty() || !mayWrite || now >= endBy)) {
                    if (!queue.empty())
                        warn(std::to_string(queue.size()) + " writes asked for are not done as the program ends"
                             + (db.problem().empty() ? std::string() : ": " + db.problem()));
                    queue.clear();
                    publish();
                    return;
                }
                if (!queue.empty() && mayWrite) {
                    job = std::move(queue.front());
                    queue.pop_front();
                    break;
                }
                if (queue.empty() && !ending && (due || (db.isOpen() && hasLoudnessWork()))) {
                    step = true;
                    break;
                }
                publish();
                if (db.isOpen())
                    wake.wait(lock);
                else
                    wake.wait_until(lock, ending ? std::min(endBy, db.nextTry()) : db.nextTry());
            }
            busy = true;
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
        scan = {};
        return nullptr;
    }
    if (!wasOpen) {
        wasOpen = true;
        lookForMissing = true;
        tried.clear();
    }
    if (db.takeBegunAnew()) {
        updates.forgetChains();
        loudnessQueue.clear();
        if (haveCatalogue && !sync(*index))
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
        ioForWrites();
        if (job.call(*this, *index)) {
            for (const std::int64_t id : updates.takeLoudnessDue())
                loudnessQueue.push_front(id);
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

bool IndexWriter::Worker::sync(ArchiveIndex& index)
{
    const debug::RepeatLimit::Scope held(lines);
    const SyncResult result = syncCatalogue(index, catalogue, nowUs());
    for (const std::int64_t id : result.added)
        loudnessQueue.push_back(id);
    return result.ok;
}

void IndexWriter::Worker::measure()
{
    ArchiveIndex* index = useIndex();
    if (index == nullptr || !hasLoudnessWork())
        return;
    if (scan.scan == nullptr) {
        std::int64_t id = 0;
        while (id == 0 && !loudnessQueue.empty()) {
            if (tried.count(loudnessQueue.front()) == 0)
                id = loudnessQueue.front();
            loudnessQueue.pop_front();
        }
        if (id == 0 && lookForMissing) {
            for (const IndexedLog& log : index->logsWithoutLoudness(static_cast<int>(tried.size()) + 16))
                if (tried.count(log.id) == 0) {
                    id = log.id;
                    break;
                }
            if (id == 0)
                lookForMissing = false;
        }
        if (id == 0)
            return;
        tried.insert(id);
        const std::optional<IndexedLog> log = index->log(id);
        if (!log || !log->present || log->ending == LogEnding::Recording)
            return;
        scan = Scan{id, std::make_unique<LoudnessScan>(log->nativePath, id, log->firstFrameUs)};
    }
    ioForMeasuring();
    const bool more = scan.scan->step(kFramesPerStep);
    ioForWrites();
    if (more)
        return;
    const Scan done = std::move(scan);
    scan = {};
    const std::optional<IndexedLog> log = index->log(done.logId);
    if (!log || !log->present)
        return;
    if (done.scan->failed()) {
        const debug::RepeatLimit::Scope held(lines);
        warn("the loudness of " + log->nativePath + " is not measured: it " + done.scan->problem());
        return;
    }
    // The log's time may have been made exact since the scan began.
    std::vector<MinuteLevels> minutes = done.scan->minutes();
    for (MinuteLevels& minute : minutes)
        minute.startUs = log->firstFrameUs + std::int64_t{minute.minute} * 60'000'000;
    if (!index->replaceMinutes(done.logId, minutes)) {
        tried.erase(done.logId);
        lookForMissing = true;
        if (index->failure() != ArchiveIndex::Failure::None)
            db.callFailed(Clock::now());
    }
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
    worker_->ask([logs = std::move(logs)](Worker& w, ArchiveIndex& index) {
        w.catalogue = logs;
        w.haveCatalogue = true;
        return w.sync(index);
    });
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
