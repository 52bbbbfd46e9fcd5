#pragma once
// Identifiers of the capture control's library, classes and interfaces, and the
// control's DISPIDs. They are the control's public contract: containers store
// them, so they never change.

#include "platform/automation/Interfaces.h"
#include "platform/automation/TypeLibrary.h"

namespace peltavox {

extern const automation::GUID LIBID_PeltavoxLib;
extern const automation::CLSID CLSID_Peltavox;
extern const automation::IID DIID_DPeltavox;
extern const automation::IID DIID_DPeltavoxEvents;
extern const automation::CLSID CLSID_PeltavoxPropPage;

inline constexpr const char* kControlProgId = "TOLVENCO.Peltavox";
inline constexpr const char* kPropPageProgId = "PELTAVOX.PeltavoxPropPage.1";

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

// The type library: _DPeltavox (index 0), _DPeltavoxEvents (1), class Peltavox (0).
const automation::TypeLibrary& typeLibrary();

// 0x20591: recompose on resize, cannot link inside, inside-out, activate when
// visible, invisible at run time, set client site first.
inline constexpr std::uint32_t kMiscStatus =
    automation::OLEMISC_RECOMPOSEONRESIZE | automation::OLEMISC_CANTLINKINSIDE | automation::OLEMISC_INSIDEOUT |
    automation::OLEMISC_ACTIVATEWHENVISIBLE | automation::OLEMISC_INVISIBLEATRUNTIME |
    automation::OLEMISC_SETCLIENTSITEFIRST;

} // namespace peltavox
