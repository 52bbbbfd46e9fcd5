#pragma once
// What each of the program's calls (IndexWriter.h) writes into the index: the
// rows of the logs it records and the events it tells. Run on the writer's
// worker, one call at a time, in the order the program made them.
//
// Each returns false when a call on the index failed (the index's failure()
// says why), so that the writer can take the database's turn and make the
// call again: a call made twice leaves one row (a log's row is looked for
// before it is added); an event may then be there twice.
//
// Chains: the program's streams (FirstFrameTime's STREAM, 1, 2, ... in each
// run) are mapped to chains that no earlier run has used: a stream's chain is
// the row id of its first log, and that log's first frame the chain's origin,
// so that a later log of the stream is placed at the origin plus its frame at
// the rate, exact to the frame.

#include "archive/ArchiveIndex.h"
#include "archive/IndexWriter.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace archive {

class IndexUpdates {
public:
    // The logs whose minutes are to be measured now, the latest first.
    std::vector<std::int64_t> takeLoudnessDue();

    bool logStarted(ArchiveIndex& index, const RecordedLog& log, std::int64_t timeUs);
    bool firstFrameKnown(ArchiveIndex& index, const std::string& nativePath, std::int64_t firstFrameUs,
                         std::uint64_t stream, std::uint64_t streamFrame);
    bool logFinished(ArchiveIndex& index, const std::string& recordingPath, const std::string& finishedPath,
                     LogEnding ending, std::int64_t frames, std::int64_t timeUs);
    bool logRecovered(ArchiveIndex& index, const std::string& drive, const std::string& finishedPath,
                      std::int64_t timeUs);
    bool logDeleted(ArchiveIndex& index, const std::string& nativePath, bool byOperator, const std::string& why,
                    std::int64_t timeUs);
    bool audioLost(ArchiveIndex& index, std::int64_t frames, const std::string& nativePath, const std::string& drive,
                   std::int64_t timeUs);
    bool alarmChanged(ArchiveIndex& index, bool raised, const std::string& alarm, const std::string& text,
                      const std::string& nativePath, const std::string& drive, std::int64_t timeUs);

    // A new database file was begun: the chains of this run start again there.
    void forgetChains() { chains_.clear(); }

private:
    struct Chain {
        std::int64_t id = 0;
        std::int64_t originUs = 0;
        int samplesPerSec = 0;
    };
    std::map<std::uint64_t, Chain> chains_;
    std::vector<std::int64_t> loudnessDue_;
};

} // namespace archive
