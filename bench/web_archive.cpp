// web_archive: the archive the web archive's benchmarks serve, made quickly.
//
//   web_archive DB LOGFOLDER LOGS RATE BITS CHANNELS SPANS SEED
//
// DB gets an index (the schema's own migrations) of LOGS one-minute logs of
// RATE/BITS/CHANNELS on drive C:, one after another from 2025-01-01 00:00 local
// time, as the program leaves them: one chain of 1439 logs a day, a minute's
// gap before the next day's chain, every minute's loudness (every 50th minute
// digital silence) and a silence alarm raised and cleared each day. The rows
// are written with the index's own statements in one transaction, as a
// million rows one call each would take an hour.
//
// The index, not the files, is what the web archive reads to answer, so the
// files are made only where a benchmark asks for audio: SPANS runs of 61 logs
// (an hour from any second of the first one), apart from each other and picked
// with SEED, are written into LOGFOLDER as real WAV files (a tone each) whose
// headers agree with their rows; every other row names a file that is not
// there. With LOGS <= 61 the one span is the whole archive.
//
// Standard output: one line "span YYYY-MM-DD HH:MM:SS" (local time) for the
// first log of each span, in the order picked, then a line saying what was
// made.

#include "archive/ArchiveSchema.h"
#include "archive/IndexRows.h"
#include "archive/SqliteStatement.h"

#include <sndfile.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr long long kLogsPerChain = 1439;
constexpr long long kSpanLogs = 61;
constexpr std::int64_t kMinuteUs = 60'000'000;

struct Format {
    int rate = 0;
    int bits = 0;
    int channels = 0;
};

// Local midnight of 2025-01-01 plus `days` days, in µs since 1970 UTC.
std::int64_t dayStartUs(long long days)
{
    std::tm local{};
    local.tm_year = 2025 - 1900;
    local.tm_mday = 1 + static_cast<int>(days);
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local)) * 1'000'000;
}

std::string localText(std::int64_t us, const char* format)
{
    const std::time_t seconds = static_cast<std::time_t>(us / 1'000'000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

archive::IndexedLog logRow(long long k, const Format& format, const fs::path& folder)
{
    const long long chain = k / kLogsPerChain;
    const long long inChain = k % kLogsPerChain;
    archive::IndexedLog log;
    log.drive = "C:";
    log.samplesPerSec = format.rate;
    log.bitsPerSample = format.bits;
    log.channels = format.channels;
    log.frames = 60LL * format.rate;
    log.ending = inChain + 1 == kLogsPerChain ? archive::LogEnding::Exit : archive::LogEnding::Rollover;
    log.chain = chain + 1;
    log.chainOriginUs = dayStartUs(chain);
    log.chainFrame = inChain * log.frames;
    log.firstFrameUs = log.chainOriginUs + inChain * kMinuteUs;
    log.precision = archive::TimePrecision::Device;
    log.name = localText(log.firstFrameUs, "%y%m%d%H%M%S") + "  - " +
               localText(log.firstFrameUs + kMinuteUs, "%H%M%S") + ".wav";
    log.nativePath = (folder / log.name).string();
    log.loudnessDone = true;
    return log;
}

// Programme-like levels that move from minute to minute.
archive::MinuteLevels minuteRow(long long k, const archive::IndexedLog& log)
{
    archive::MinuteLevels minute;
    minute.startUs = log.firstFrameUs;
    minute.frames = log.frames;
    if (k % 50 == 49)
        return minute;
    const double swing = 6.0 * std::sin(static_cast<double>(k) * 0.37);
    minute.peakDbfs = -3.0 + swing / 3;
    minute.rmsDbfs = -21.0 + swing;
    minute.momentaryMaxLufs = -17.0 + swing;
    minute.shortTermMaxLufs = -19.0 + swing;
    return minute;
}

bool writeLogFile(const archive::IndexedLog& log, long long k)
{
    SF_INFO info{};
    info.samplerate = log.samplesPerSec;
    info.channels = log.channels;
    info.format = SF_FORMAT_WAV |
                  (log.bitsPerSample == 8 ? SF_FORMAT_PCM_U8 : log.bitsPerSample == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16);
    SNDFILE* file = sf_open(log.nativePath.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    const double hz = 300.0 + 7.0 * static_cast<double>(k % 50);
    std::vector<float> block(static_cast<std::size_t>(log.samplesPerSec) * static_cast<std::size_t>(log.channels));
    bool ok = true;
    for (int second = 0; second < 60 && ok; ++second) {
        for (int n = 0; n < log.samplesPerSec; ++n) {
            const double t = static_cast<double>(second) + static_cast<double>(n) / log.samplesPerSec;
            const float v = static_cast<float>(0.1 * std::sin(2 * M_PI * hz * t));
            for (int c = 0; c < log.channels; ++c)
                block[static_cast<std::size_t>(n) * static_cast<std::size_t>(log.channels) + static_cast<std::size_t>(c)] = v;
        }
        ok = sf_writef_float(file, block.data(), log.samplesPerSec) == log.samplesPerSec;
    }
    return sf_close(file) == 0 && ok;
}

// The first logs of `count` runs of kSpanLogs that share no log.
std::vector<long long> pickSpans(long long logs, long long count, unsigned seed)
{
    if (logs <= kSpanLogs)
        return {0};
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<long long> first(0, logs - kSpanLogs);
    std::vector<long long> spans;
    while (static_cast<long long>(spans.size()) < count) {
        const long long k = first(random);
        if (std::none_of(spans.begin(), spans.end(), [&](long long s) { return std::llabs(s - k) < kSpanLogs; }))
            spans.push_back(k);
    }
    return spans;
}

bool fail(sqlite3* db, const char* what)
{
    std::fprintf(stderr, "web_archive: %s: %s\n", what, db ? sqlite3_errmsg(db) : "no database");
    return false;
}

bool writeIndex(sqlite3* db, long long logs, const Format& format, const fs::path& folder)
{
    if (!archive::execute(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = OFF; PRAGMA cache_size = -262144"))
        return fail(db, "setting up the database");
    const archive::MigrationResult schema = archive::migrate(db);
    if (!schema.ok) {
        std::fprintf(stderr, "web_archive: the schema: %s\n", schema.step.c_str());
        return false;
    }
    archive::WriteTransaction transaction(db);
    archive::Statement insertLog(db, archive::kInsertLog);
    archive::Statement insertMinute(db, archive::kInsertMinute);
    archive::Statement insertEvent(db, archive::kInsertEvent);
    if (!transaction.began() || !insertLog.ok() || !insertMinute.ok() || !insertEvent.ok())
        return fail(db, "preparing the rows");
    for (long long k = 0; k < logs; ++k) {
        archive::IndexedLog log = logRow(k, format, folder);
        // A made file's identity, as the program records it; the others are
        // unknown (0, 0), which names no file.
        struct stat file{};
        if (::stat(log.nativePath.c_str(), &file) == 0) {
            log.fileDevice = file.st_dev;
            log.fileInode = file.st_ino;
        }
        archive::bindLog(insertLog, log);
        if (!insertLog.run())
            return fail(db, "a log's row");
        insertLog.reset();
        const std::int64_t id = sqlite3_last_insert_rowid(db);
        archive::bindMinute(insertMinute, id, minuteRow(k, log));
        if (!insertMinute.run())
            return fail(db, "a minute's row");
        insertMinute.reset();
        if (k % kLogsPerChain == 600) {
            struct Change {
                const char* kind;
                std::int64_t afterUs;
            };
            for (const Change& change : {Change{"alarm-raised", 12'000'000}, Change{"alarm-cleared", 132'000'000}}) {
                archive::ArchiveEvent event;
                event.timeUs = log.firstFrameUs + change.afterUs;
                event.kind = change.kind;
                event.logId = id;
                event.drive = log.drive;
                event.log = log.name;
                event.detail = "silence: no audio above -60 dBFS for 10 s";
                archive::bindEvent(insertEvent, event);
                if (!insertEvent.run())
                    return fail(db, "an event's row");
                insertEvent.reset();
            }
        }
    }
    if (!transaction.commit())
        return fail(db, "committing the rows");
    return archive::execute(db, "PRAGMA wal_checkpoint(TRUNCATE)") || fail(db, "the checkpoint");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 9) {
        std::fprintf(stderr, "usage: web_archive DB LOGFOLDER LOGS RATE BITS CHANNELS SPANS SEED\n");
        return 2;
    }
    const fs::path dbPath = argv[1];
    const fs::path folder = argv[2];
    const long long logs = std::atoll(argv[3]);
    const Format format{std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6])};
    const long long spanCount = std::atoll(argv[7]);
    const unsigned seed = static_cast<unsigned>(std::strtoul(argv[8], nullptr, 10));
    if (logs < 1 || format.rate < 1000 || (format.bits != 8 && format.bits != 16 && format.bits != 24) ||
        format.channels < 1 || spanCount < 1 ||
        // Spans picked at random must have room to miss each other.
        (logs <= kSpanLogs ? spanCount != 1 : spanCount * kSpanLogs * 4 > logs)) {
        std::fprintf(stderr, "web_archive: LOGS, the format or SPANS is out of range\n");
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    fs::create_directories(folder);
    fs::create_directories(dbPath.parent_path());
    fs::remove(dbPath);

    long long files = 0;
    for (const long long first : pickSpans(logs, spanCount, seed)) {
        std::printf("span %s\n", localText(logRow(first, format, folder).firstFrameUs, "%Y-%m-%d %H:%M:%S").c_str());
        for (long long k = first; k < std::min(logs, first + kSpanLogs); ++k, ++files) {
            if (!writeLogFile(logRow(k, format, folder), k)) {
                std::fprintf(stderr, "web_archive: cannot write the log %lld into %s\n", k, folder.c_str());
                return 1;
            }
        }
    }
    sqlite3* db = nullptr;
    const bool written = sqlite3_open(dbPath.c_str(), &db) == SQLITE_OK && writeIndex(db, logs, format, folder);
    if (!written && !db)
        fail(db, "opening the index");
    sqlite3_close(db);
    if (!written)
        return 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double fileBytes = static_cast<double>(files) * (44.0 + 60.0 * format.rate * format.channels * (format.bits / 8));
    std::printf("made: an index of %lld one-minute logs of %d/%d/%d (%.0f MB) and %lld of their files (%.0f MB) "
                "in %.1f s\n",
                logs, format.rate, format.bits, format.channels, static_cast<double>(fs::file_size(dbPath)) / 1e6,
                files, fileBytes / 1e6, seconds);
    return 0;
}
