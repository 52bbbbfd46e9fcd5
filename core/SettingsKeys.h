#pragma once
// Every section and key of the settings store, in one place.

namespace core::keys {

inline constexpr const char* kApplication = "Veldoran";

inline constexpr const char* kRecordProperties = "RecordProperties";
inline constexpr const char* kSamples = "Samples";
inline constexpr const char* kBits = "Bits";
inline constexpr const char* kChannels = "Channels";

inline constexpr const char* kLimits = "Limits";
inline constexpr const char* kMaxTime = "MaxTime";
inline constexpr const char* kReserve = "Reserve";
inline constexpr const char* kAutoDelete = "AutoDelete";

inline constexpr const char* kAudio = "Audio";
inline constexpr const char* kClick = "Click";

inline constexpr const char* kDisplay = "Display";
inline constexpr const char* kOption = "Option";

inline constexpr const char* kTriggers = "Triggers"; // Trigger1 .. Trigger4
inline constexpr const char* kTriggerPrefix = "Trigger"; // + the input's number, from 1
inline constexpr const char* kGoodDrives = "GoodDrives"; // Drive0, Drive1, ...
inline constexpr const char* kDrivePrefix = "Drive";     // + the position in the list, from 0

} // namespace core::keys
