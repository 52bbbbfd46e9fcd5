#pragma once
// Reading the settings into the shared state and applying the recording format.

#include "logger/LoggerContext.h"

#include <cstdint>
#include <optional>
#include <string>

namespace logger {

// Reads the settings into the shared state, applies the recording format to
// the capture control and fills the panel's format labels and available time.
// Never writes to the store.
void LoadSettings(LoggerContext& ctx);

// True while the capture control records a log (false when it cannot say).
// Its format properties may then hold the next log's format already: the
// control takes them at its next RecordStart.
bool LogRunning(CaptureControl& control);

// The panel's "Available time" for the space last measured, no log counted;
// called when the space or the format changed (the settings read, logs deleted).
void ShowTimeAvailable(LoggerContext& ctx);

// A setting read as a number: the leading decimal number of the text rounded
// half to even to 16 bits; nullopt for an empty text or one whose number does
// not fit 16 bits (such a hand-edited value counts as missing).
std::optional<std::int16_t> settingNumber(const std::string& text);

// A list position stored as the whole text ("3", " 2 "): settingNumber of a
// text that is nothing but a number; nullopt for anything else ("3x", "one").
std::optional<std::int16_t> settingListIndex(const std::string& text);

} // namespace logger
