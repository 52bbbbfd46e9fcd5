#pragma once
// Reading the settings into the shared state and applying the recording format.

#include "logger/LoggerContext.h"

#include <cstdint>
#include <optional>
#include <string>

namespace logger {

// Reads the settings into the shared state, applies the recording format to
// the capture control and fills the panel's format labels and available time.
// While a log runs, the control takes the format from its next RecordStart on,
// so the panel's labels and CurrentBytesPerSecond keep the running log's
// (FormatPending is set; ShowPendingFormat shows the new one at the log's end).
// Each value is read as SettingRules.h says. Never writes to the store, and
// writes no line for a refused value: the options dialog runs this at every
// change of a format list, so the lines are reportRefusedSettings', which a
// start and ReloadSettings run once.
void LoadSettings(LoggerContext& ctx);

// The settings read again from the store while the program runs (SIGHUP) and
// put into force as the options dialog puts its changes: the selected drives
// (their log folders made, their space measured again), the format (given to
// the control, which records it from its next log; a running log keeps its
// own, as LoadSettings says), the limits, the ticks switch and the triggers.
// Nothing stops or rolls over the running log here: a MaxTime that it has
// passed already rolls it over at its next tick, as one set in the dialog
// would, and a longer one lets it run on. The values are taken by the rules of
// a start (LoadGoodDrives, LoadSettings): a value that leads to none of its
// meanings counts as missing. A store that reads as empty (no file, or one
// that cannot be read as settings, which the store leaves as it is) changes
// nothing: what is in force is kept, and the line says so. Otherwise each
// stored value the start's rules refuse gets its line (reportRefusedSettings,
// SettingRules.h), then one line, both at warning priority on the debug
// channel, says that the settings were re-read and what is in force. The
// display option is the window's to apply.
void ReloadSettings(LoggerContext& ctx);

// True while the capture control records a log (false when it cannot say).
// Its format properties may then hold the next log's format already: the
// control takes them at its next RecordStart.
bool LogRunning(CaptureControl& control);

// The panel's "Available time" for the space last measured, no log counted;
// called when the space or the format changed (the settings read, logs deleted).
// While a log runs, at the format that log is recorded in.
void ShowTimeAvailable(LoggerContext& ctx);

// The panel's format labels and CurrentBytesPerSecond from what the capture
// control reports now.
void ShowRecordingFormat(LoggerContext& ctx);

// When a log ends: a format that LoadSettings gave the control while the log
// ran (FormatPending) now shows on the panel, with its available time, and
// counts in CurrentBytesPerSecond for the next log. Nothing otherwise.
void ShowPendingFormat(LoggerContext& ctx);

// A setting read as a number: the leading decimal number of the text rounded
// half to even to 16 bits; nullopt for an empty text or one whose number does
// not fit 16 bits (such a hand-edited value counts as missing).
std::optional<std::int16_t> settingNumber(const std::string& text);

// A list position stored as the whole text ("3", " 2 "): settingNumber of a
// text that is nothing but a number; nullopt for anything else ("3x", "one").
std::optional<std::int16_t> settingListIndex(const std::string& text);

// A limit as LoadSettings takes it: the settingNumber of a text that begins
// with a number, when that number is `lowest` or more (and `highest` or less,
// where the setting has a top); anything else counts as missing. Values above
// the options dialog's range are taken where the setting allows them, so a
// hand-edited MaxTime of 90 still works, while "abc", "0" or "-5" do not lead
// to a length at all.
std::optional<std::int16_t> settingLimit(const std::string& text, std::int16_t lowest,
                                         std::optional<std::int16_t> highest = std::nullopt);

} // namespace logger
