#pragma once
// What each stored setting may be, what the program takes in place of a value
// it refuses, and the warning line that says so.
//
// A start and a re-read (SIGHUP) take a value when its text leads to one of
// the key's meanings; anything else is refused and the key's fallback is used,
// as it always was. The functions here are the one reading of each text that
// LoadSettings and the lines share, so a line never names a value other than
// the one in force.

#include "logger/LoggerContext.h"

#include <cstdint>
#include <string>

namespace logger {

// The rates the list position of RecordProperties/Samples stands for.
inline constexpr std::int32_t kSampleRates[] = {8000, 11025, 22050, 44100};

// The value in force for a stored text, a missing key's empty text included:
// the text's meaning when it is taken, otherwise the key's fallback.
std::int32_t sampleRateSetting(const std::string& text); // 0..3; else 8000
std::int16_t bitsSetting(const std::string& text);       // 0 8, 1 16; else 8
std::int16_t channelsSetting(const std::string& text);   // 0 1, 1 2; else 1
std::int16_t reserveSetting(const std::string& text);    // megabytes from 10; else 10
std::int16_t maxTimeSetting(const std::string& text);    // minutes from 1; else 60
std::int16_t autoDeleteSetting(const std::string& text); // 0 or 1; else 1
// Any 16-bit number, as the ticks take it (not 0: on); a text with no number
// in 16 bits gives 0.
std::int16_t clickSetting(const std::string& text);
// Any 16-bit number not below 0; a negative one and a text with no number in
// 16 bits give 0. Codes above 4 do nothing, as 0 does.
std::int16_t triggerSetting(const std::string& text);

// One warning line (debug::Priority::Warning) for each stored value a start
// refuses, each beginning with `where` and naming the section, the key, the
// value, what is accepted and what is used:
//   "LoadSettings: [RecordProperties] Samples=44100 is not one of 0, 1, 2, 3
//   (8000, 11025, 22050, 44100): 8000 used".
// Every key the program reads is checked: RecordProperties, Limits, Audio,
// Display (where a key of another name, "maxtime" among them, is not read and
// says so), Triggers (their first four keys; any further one is not read) and
// GoodDrives (a drive is a letter and a colon; an empty Drive0 gives the
// machine's first drive in place of the list). A missing key gives no line; a
// key present with an empty value is refused. Only reads the store: run it
// before LoadGoodDrives, which rewrites a list whose Drive0 is empty, and after
// EnumerateDrives, which finds the drive used then.
void reportRefusedSettings(LoggerContext& ctx, const char* where);

} // namespace logger
