#pragma once
// A wave-input device that a test drives by hand.
//
// It keeps the contract of WaveInput.h (checks, result codes, notifications,
// the order in which buffers return, what reset returns), using the same
// buffer queue as the ALSA service, and adds what a test must control: results
// to fail with, a record of calls, the format last opened, and deliver(), which
// plays the sound card. Audio comes only from deliver(), on the calling thread.
//
// Install it with setWaveInputForTesting(&fake) for code that calls waveInput().
// Calls for one handle come from one thread, as for any backend; deliver() may
// come from another thread (as a capture thread would) but not during reset.

#include "platform/wavein/WaveInput.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wavein {

class FakeWaveInput final : public WaveInput {
public:
    enum class Call { Open, Prepare, Unprepare, Add, Start, Reset, Close };
    struct CallRecord {
        Call call;
        HWAVEIN handle;           // the handle passed (for Open: the one returned)
        const WaveHdr* header;    // for the header calls, else null
        MMRESULT result;
    };

    FakeWaveInput();
    ~FakeWaveInput() override;

    // --- what the device will do --------------------------------------------
    // Every later open fails with `code` (MMSYSERR_NOERROR: opens succeed again).
    void failOpen(MMRESULT code);
    // The n-th call from now on (1 = the next one) fails with `code`.
    void failPrepareOnCall(int n, MMRESULT code = MMSYSERR_NOMEM);
    void failAddOnCall(int n, MMRESULT code = MMSYSERR_NOMEM);
    // Every later start / reset / close fails with `code`, doing nothing else.
    void failStart(MMRESULT code);
    void failReset(MMRESULT code);
    void failClose(MMRESULT code);
    // Audio held while no buffer is queued, per device opened from now on;
    // beyond it audio is dropped and reported as the ALSA service reports it.
    // The default holds 8 s of the format opened.
    void setHoldBytes(std::size_t bytes);

    // --- the sound card -----------------------------------------------------
    // Captures `bytes` on the device opened last, if it is started: fills the
    // queued buffers in order, posting MM_WIM_DATA for each one filled (or
    // holding a second of audio of the format opened, with another queued
    // behind it), and holds the rest. Returns the number of buffers returned.
    std::size_t deliver(std::string_view bytes);
    // An outage of the device opened last, as the ALSA service reports one:
    // each posts MM_WIM_OUTAGE with its edge for takeOutage. From failDevice to
    // restoreDevice the device hears nothing (deliver() takes no audio and
    // counts none lost: the gap is what restoreDevice says it cost, counted
    // when its edge is taken). Reset and close count a return not taken yet.
    void failDevice(const std::string& reason);
    void reportStillDown(const std::string& reason, std::chrono::milliseconds down);
    void restoreDevice(std::chrono::milliseconds down, std::uint64_t framesLost);
    // The wall-clock time (microseconds since 1970) of frame 0 of every stream
    // started from now on; nullopt (the default): the wall clock at the start.
    // Each start of the fake begins a stream, and the frames delivered are
    // counted in it, so firstFrameTime gives that time plus the frames
    // delivered before the first one at the rate opened.
    void setStreamStart(std::optional<std::int64_t> unixMicros);

    // --- what happened ------------------------------------------------------
    std::vector<CallRecord> calls() const;
    int count(Call call) const;
    void clearCalls();
    const WaveFormatEx& lastFormat() const { return lastFormat_; }
    HWAVEIN lastHandle() const { return lastHandle_; }
    std::size_t openDevices() const;
    bool isStarted(HWAVEIN handle) const;
    std::size_t queuedBuffers(HWAVEIN handle) const;

    // --- WaveInput ----------------------------------------------------------
    MMRESULT open(HWAVEIN* handle, std::uint32_t deviceId, const WaveFormatEx& format,
                  NotificationTarget* target, std::uintptr_t instance, std::uint32_t flags) override;
    MMRESULT prepareHeader(HWAVEIN handle, WaveHdr* header, std::uint32_t size) override;
    MMRESULT unprepareHeader(HWAVEIN handle, WaveHdr* header, std::uint32_t size) override;
    MMRESULT addBuffer(HWAVEIN handle, WaveHdr* header, std::uint32_t size) override;
    MMRESULT start(HWAVEIN handle) override;
    MMRESULT reset(HWAVEIN handle) override;
    MMRESULT close(HWAVEIN handle) override;
    MMRESULT takeOutage(HWAVEIN handle, InputOutage* outage) override;
    MMRESULT firstFrameTime(HWAVEIN handle, std::optional<StreamFrame>* first) override;

private:
    struct Device;

    MMRESULT record(Call call, HWAVEIN handle, const WaveHdr* header, MMRESULT result);
    static bool dueNow(int& countdown);
    Device* find(HWAVEIN handle) const;
    // What a call on `d` answers before it acts: MMSYSERR_INVALHANDLE for an
    // unknown handle, else the result a test set for that call.
    MMRESULT presetResult(const Device* d, const MMRESULT& preset) const;
    void postOutage(InputOutage::Kind kind, const std::string& reason, std::chrono::milliseconds down,
                    std::uint64_t framesLost);

    mutable std::mutex mutex_; // guards the settings and the call record
    MMRESULT openResult_ = MMSYSERR_NOERROR;
    MMRESULT startResult_ = MMSYSERR_NOERROR;
    MMRESULT resetResult_ = MMSYSERR_NOERROR;
    MMRESULT closeResult_ = MMSYSERR_NOERROR;
    int prepareCountdown_ = 0;
    MMRESULT prepareFailure_ = MMSYSERR_NOERROR;
    int addCountdown_ = 0;
    MMRESULT addFailure_ = MMSYSERR_NOERROR;
    std::size_t holdBytes_ = 0; // 0: 8 s of the format
    std::optional<std::int64_t> streamStart_;
    std::vector<CallRecord> calls_;

    WaveFormatEx lastFormat_;
    HWAVEIN lastHandle_ = nullptr;
    struct Devices;
    std::unique_ptr<Devices> devices_;
};

} // namespace wavein
