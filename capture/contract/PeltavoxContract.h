#pragma once
// The capture control as its containers know it: the class identifier they
// create it by, its ProgID, and the DISPIDs of its dispatch interface.
// Containers store these, so they never change. The control and every
// container (the program's typed proxy, the test host) include this one header;
// a container still never links the control.

#include "platform/automation/Interfaces.h"
#include "platform/automation/Types.h"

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
    dispidAboutBox = automation::DISPID_ABOUTBOX,
};

} // namespace peltavox
