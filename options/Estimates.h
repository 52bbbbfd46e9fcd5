#pragma once
// The figures of the tab "Recording": the space one hour of recording takes at
// a format, and the rating of the audio quality.

#include <QString>

#include <cstdint>
#include <optional>

namespace options {

// "#,##.00": grouped, exactly two decimals, and no digit before the decimal
// point below 1 (0.5 -> ".50", 635.04 -> "635.04", 1234.5 -> "1,234.50"); the
// separators are the locale's.
QString formatGroupedDecimals(double value);

// The caption of `BPH`: a blank, the megabytes (of 1,000,000 bytes) that an
// hour takes at `bytesPerSecond`, and " Megabytes per hour"
// (176400 -> " 635.04 Megabytes per hour").
QString spaceUsageText(std::int32_t bytesPerSecond);

// The caption of `TA` for the text of the time available ("12h 21m").
QString recordingTimeText(const QString& timeAvailable);

// The caption of `Quality` for the score (sample-rate position + bits
// position): 0 "  Fair" up to 4 "  Excellent"; nullopt for any other score,
// which leaves the caption as it was.
std::optional<QString> qualityCaption(int score);

} // namespace options
