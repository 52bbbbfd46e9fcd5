#pragma once
// What a control shows: its error boxes, its property sheet and pages, its
// picture and its About box.
//
// They live in a windows module of the control's own, loaded with dlopen the
// first time one is needed, so that a control that shows nothing (recording in
// a service or a command-line host) runs without a widget toolkit in its
// process. The module exports kControlWindowsEntry, a function that returns
// the module's one ControlWindows; the generic parts are in
// platform/control/windows (StandardControlWindows.h).
//
// @note Every call runs on the control's thread, with a Qt application in the
// process for anything shown; without one, a box is answered at once (see
// ui/MessageBox.h) and nothing else is shown.

#include "platform/automation/Interfaces.h"

#include <atomic>
#include <string>
#include <vector>

class QPainter;
class QRect;
class QWidget;

namespace control {

class ControlWindows {
public:
    // The guard's box for an error that escaped a window message: `text` with
    // a stop icon and OK.
    virtual void showError(const std::string& text) = 0;
    // The properties verb: a modal sheet over `parent`, captioned `caption`,
    // with a tab for each of `pages` that can be made, bound to `control`; each
    // page applies its changes when the sheet is accepted.
    virtual void showPropertySheet(automation::IDispatch* control, const std::string& caption,
                                   const std::vector<automation::CLSID>& pages, QWidget* parent) = 0;
    virtual void draw(QPainter& painter, const QRect& bounds) = 0;
    virtual void showAbout() = 0;
    // An object of one of the module's classes (the control's property pages),
    // counted in `liveObjects` while it lives; CLASS_E_CLASSNOTAVAILABLE for a
    // class it does not have.
    virtual automation::HRESULT createObject(const automation::CLSID& clsid, std::atomic<long>& liveObjects,
                                             automation::IUnknown** object) = 0;

protected:
    ~ControlWindows() = default;
};

// The name of the module's entry: extern "C" control::ControlWindows* ControlWindowsEntry().
constexpr const char* kControlWindowsEntry = "ControlWindowsEntry";
using ControlWindowsEntryFunction = ControlWindows* (*)();

// The windows module at `path`, loaded the first time it is asked for and kept
// loaded for the process's life (its windows may outlast the control's
// library). Null, with the reason written to the debug channel, when it
// cannot be loaded; it is then tried again at the next call.
ControlWindows* controlWindows(const std::string& path);

// `fileName` in the folder of the library that holds `address`: where a
// control's library finds its windows module. Empty when the library's file is
// unknown.
std::string besideLibraryOf(const void* address, const std::string& fileName);

} // namespace control
