#pragma once
// What the logger's procedures work on: the shared state, the platform services
// and the capture control, and the two panels' hooks. One context for the whole
// run, built by the main window; tests build one over fakes.
//
// Every procedure runs its steps with error resumption: a step that fails is
// skipped, its reason is written to the debug channel, and the next step runs.

#include "core/ProgramState.h"
#include "logger/ArchiveEvents.h"
#include "logger/CaptureControl.h"
#include "logger/PlaybackHooks.h"
#include "platform/clock/Clock.h"
#include "platform/drives/DriveService.h"
#include "platform/settings/SettingsStore.h"

#include <functional>
#include <string>

namespace logger {

class RecordPanel;

struct LoggerContext {
    core::ProgramState& state;
    settings::SettingsStore& store;
    drives::DriveService& drives;
    clk::Clock& clock;
    CaptureControl& control;
    RecordPanel* panel = nullptr;       // null where no window is shown (tests)
    PlaybackHooks* playback = nullptr;  // null until the playback side is there
    // Lets the window events that are waiting run.
    std::function<void()> yield;
    // What happens to the logs, told to the archive index; null: nothing is.
    ArchiveEvents* archive = nullptr;

    void yieldNow() const
    {
        if (yield)
            yield();
    }
};

} // namespace logger
