/*
 * Defines the stored identifiers and describes the control's interfaces to automation. The
 * description is built on the first call and then shared by reference; the control's class
 * information keeps a pointer to it. The control's property and method switches work on the
 * DISPIDs listed here, so the table and those switches have to change together.
 */
#include "capture/PeltavoxIds.h"

namespace peltavox {

using automation::guidFromLiteral;
using automation::MemberKind;
using automation::VarType;

const automation::GUID LIBID_PeltavoxLib = guidFromLiteral("{FF7B37E3-9BCD-11CF-9820-00400519B8D3}");
const automation::IID DIID_DPeltavox = guidFromLiteral("{FF7B37E1-9BCD-11CF-9820-00400519B8D3}");
const automation::IID DIID_DPeltavoxEvents = guidFromLiteral("{FF7B37E2-9BCD-11CF-9820-00400519B8D3}");

const automation::TypeLibrary& typeLibrary()
{
    // A local static is initialised once, even with several threads calling, and its address stays
    // valid for the pointer in the class information.
    static const automation::TypeLibrary library = [] {
        automation::TypeLibrary lib;
        lib.libid = LIBID_PeltavoxLib;
        lib.name = "PeltavoxLib";
        lib.majorVersion = 1;
        lib.minorVersion = 0;
        lib.helpString = "TOLVENCO Peltavox Control";
        lib.imports = {"stdole"};

        automation::InterfaceDesc dispatch;
        dispatch.name = "_DPeltavox";
        dispatch.iid = DIID_DPeltavox;
        dispatch.helpString = "Dispatch interface for Peltavox Control";
        // Each type must match the Variant that getProperty or callMethod returns for that DISPID,
        // as I2 for Channels does. Nothing here marks Recording and FirstFrameTime as read-only;
        // putProperty refuses to set them.
        dispatch.members = {
            {"FileName", dispidFileName, MemberKind::Property, VarType::Bstr, {}},
            {"Channels", dispidChannels, MemberKind::Property, VarType::I2, {}},
            {"Format", dispidFormat, MemberKind::Property, VarType::I2, {}},
            {"BitsPerSample", dispidBitsPerSample, MemberKind::Property, VarType::I2, {}},
            {"BlockAlign", dispidBlockAlign, MemberKind::Property, VarType::I2, {}},
            {"Recording", dispidRecording, MemberKind::Property, VarType::Bool, {}},
            {"SamplesPerSec", dispidSamplesPerSec, MemberKind::Property, VarType::I4, {}},
            {"AvgBytesPerSec", dispidAvgBytesPerSec, MemberKind::Property, VarType::I4, {}},
            {"BufferSize", dispidBufferSize, MemberKind::Property, VarType::I4, {}},
            {"FirstFrameTime", dispidFirstFrameTime, MemberKind::Property, VarType::Bstr, {}},
            {"RecordStart", dispidRecordStart, MemberKind::Method, VarType::I2, {}},
            {"RecordStop", dispidRecordStop, MemberKind::Method, VarType::I2, {}},
            {"AboutBox", dispidAboutBox, MemberKind::Method, VarType::Empty, {}},
        };

        // The event interface has no members, so it declares no event for a container to handle.
        automation::InterfaceDesc events;
        events.name = "_DPeltavoxEvents";
        events.iid = DIID_DPeltavoxEvents;
        events.helpString = "Event interface for Peltavox Control";

        lib.interfaces = {dispatch, events};
        // The trailing 0 and 1 are positions in the interfaces list above: the dispatch interface,
        // then the events.
        lib.classes = {{"Peltavox", CLSID_Peltavox, "Peltavox Control", 0, 1}};
        return lib;
    }();
    return library;
}

} // namespace peltavox
