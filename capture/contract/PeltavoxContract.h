#pragma once
// The capture control as its containers know it: the class identifier they
// create it by, its ProgID, and the DISPIDs of its dispatch interface.
// Containers store these, so they never change. The control and every
// container (the program's typed proxy, the test host) include this one header;
// a container still never links the control.

#include "platform/automation/Interfaces.h"
#include "platform/automation/Types.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace peltavox {

// {FF7B37E0-9BCD-11CF-9820-00400519B8D3}; constant-initialised, so it can be
// used from any library's static initialisers.
inline constexpr automation::CLSID CLSID_Peltavox{
    0xFF7B37E0, 0x9BCD, 0x11CF, {0x98, 0x20, 0x00, 0x40, 0x05, 0x19, 0xB8, 0xD3}};

inline constexpr const char* kControlProgId = "TOLVENCO.Peltavox";

enum Dispid : automation::DISPID {
    dispidFileName = 1,
    dispidChannels = 2,
    dispidFormat = 3,
    dispidBitsPerSample = 4,
    dispidBlockAlign = 5,
    dispidSamplesPerSec = 6,
    dispidAvgBytesPerSec = 7,
    dispidBufferSize = 8,
    dispidRecording = 9,
    dispidRecordStart = 10,
    dispidRecordStop = 11,
    // Read-only BSTR: when the file's first frame was captured, as
    // FirstFrameTime's text (below); "" until the file's first audio has come.
    dispidFirstFrameTime = 12,
    dispidAboutBox = automation::DISPID_ABOUTBOX,
};

// When a recording's first frame was captured, as the control gives it in its
// FirstFrameTime property: "UNIXMICROS STREAM FRAME", three decimal numbers
// separated by one blank.
//   - UNIXMICROS: the wall-clock time of the file's first frame, in
//     microseconds since 1970-01-01 00:00 UTC, from the sound input's own time
//     stamps (the capture's start and the frames counted since, at its rate);
//   - STREAM: the unbroken capture stream the file's audio came from, an
//     identifier that no other stream of the program's run has had (1, 2, ...);
//     consecutive recordings with one STREAM follow each other without a frame
//     lost or repeated (a rollover within the input's grace period);
//   - FRAME: the number of the file's first frame within its stream (0 for the
//     stream's first file). Within one stream, UNIXMICROS of every file is the
//     stream's first one plus FRAME at the format's rate, so the files' places
//     relative to each other are exact to the frame.
struct FirstFrameTime {
    std::int64_t unixMicros = 0;
    std::uint64_t stream = 0;
    std::uint64_t frame = 0;
    friend bool operator==(const FirstFrameTime&, const FirstFrameTime&) = default;
};
inline std::string formatFirstFrameTime(const FirstFrameTime& time)
{
    return std::to_string(time.unixMicros) + ' ' + std::to_string(time.stream) + ' ' + std::to_string(time.frame);
}
// nullopt for "" or any text that is not exactly three such numbers.
inline std::optional<FirstFrameTime> parseFirstFrameTime(std::string_view text)
{
    FirstFrameTime time;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    const auto number = [&](auto& value, bool last) {
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc() || next == at || (last ? next != end : next == end || *next != ' '))
            return false;
        at = last ? next : next + 1;
        return true;
    };
    if (!number(time.unixMicros, false) || !number(time.stream, false) || !number(time.frame, true))
        return std::nullopt;
    return time;
}

} // namespace peltavox
