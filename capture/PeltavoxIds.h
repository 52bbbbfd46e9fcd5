#pragma once
// Identifiers of the capture control's library, classes and interfaces. The
// class identifier, ProgID and DISPIDs that containers use are in the contract
// they share with the control; these, too, are stored and never change.

#include "capture/contract/PeltavoxContract.h"
#include "platform/automation/Interfaces.h"
#include "platform/automation/TypeLibrary.h"

#include <string>

namespace peltavox {

extern const automation::GUID LIBID_PeltavoxLib;
extern const automation::IID DIID_DPeltavox;
extern const automation::IID DIID_DPeltavoxEvents;
// {FF7B37E4-9BCD-11CF-9820-00400519B8D3}; constant-initialised, as the
// control's class identifier is, since the windows module compares with it.
inline constexpr automation::CLSID CLSID_PeltavoxPropPage{
    0xFF7B37E4, 0x9BCD, 0x11CF, {0x98, 0x20, 0x00, 0x40, 0x05, 0x19, 0xB8, 0xD3}};

inline constexpr const char* kPropPageProgId = "PELTAVOX.PeltavoxPropPage.1";

// The control's windows module, in the folder of the control's library (empty
// when that is unknown).
std::string windowsModulePath();

// The type library: _DPeltavox (index 0), _DPeltavoxEvents (1), class Peltavox (0).
const automation::TypeLibrary& typeLibrary();

// 0x20591: recompose on resize, cannot link inside, inside-out, activate when
// visible, invisible at run time, set client site first.
inline constexpr std::uint32_t kMiscStatus =
    automation::OLEMISC_RECOMPOSEONRESIZE | automation::OLEMISC_CANTLINKINSIDE | automation::OLEMISC_INSIDEOUT |
    automation::OLEMISC_ACTIVATEWHENVISIBLE | automation::OLEMISC_INVISIBLEATRUNTIME |
    automation::OLEMISC_SETCLIENTSITEFIRST;

} // namespace peltavox
