#pragma once
// The names under which the running program's command service (and its
// status) is addressed,
// shared by the service and the command-line client. Plain text, no Qt: the
// client is a small program of its own that links no service code.

namespace remote {

inline constexpr const char* kServiceName = "VELDORAN";
inline constexpr const char* kTopic = "VELDORAN";
inline constexpr const char* kBusNamePrefix = "org.veldoran.";
inline constexpr const char* kDdeInterface = "org.veldoran.Dde";
inline constexpr const char* kProgramInterface = "org.veldoran.Program";
inline constexpr const char* kStatusInterface = "org.veldoran.Status";

// The status properties, in the order veldoran-dde --status prints them.
inline constexpr const char* kStatusProperties[] = {
    "Recording", "CurrentLog", "RecordingDrive", "LogStarted", "SecondsAvailable",
    "FramesLost", "LogCount", "Peak", "SilentSeconds", "InputOk", "Alarms",
};

} // namespace remote
