#pragma once
// The part of a control's windows that every control shares: the guard's
// error box and the property sheet. A control's windows module derives from it
// and adds its picture, its About box and its pages.

#include "platform/control/ControlWindows.h"

namespace control {

class StandardControlWindows : public ControlWindows {
public:
    void showError(const std::string& text) override;
    void showPropertySheet(automation::IDispatch* control, const std::string& caption,
                           const std::vector<automation::CLSID>& pages, QWidget* parent) override;

protected:
    ~StandardControlWindows() = default;
    // False, after a debug line naming `what`, in a process with no Qt
    // application with widgets: a widget made there would end the process.
    static bool canShowWidgets(const std::string& what);
};

} // namespace control
