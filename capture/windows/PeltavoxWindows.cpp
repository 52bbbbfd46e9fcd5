// The capture control's windows module: its picture, its About box and its
// property page, over the windows every control shares. The control's library
// loads it the first time one of them is needed, so a recording control never
// brings widgets into its process.

#include "capture/PeltavoxIds.h"
#include "capture/windows/AboutDialog.h"
#include "capture/windows/PeltavoxPropPage.h"
#include "capture/windows/ResourceImages.h"
#include "platform/control/windows/StandardControlWindows.h"

#include <QPainter>

using namespace automation;

namespace {

class PeltavoxWindows final : public control::StandardControlWindows {
public:
    void draw(QPainter& painter, const QRect& bounds) override
    {
        painter.drawImage(bounds, resources::bitmap(resources::IDB_PELTAVOX));
    }

    void showAbout() override
    {
        if (!canShowWidgets("The About box"))
            return;
        AboutDialog dialog(nullptr);
        dialog.exec();
    }

    HRESULT createObject(const CLSID& clsid, std::atomic<long>& liveObjects, IUnknown** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (clsid != peltavox::CLSID_PeltavoxPropPage)
            return CLASS_E_CLASSNOTAVAILABLE;
        *object = new CPeltavoxPropPage(liveObjects);
        return S_OK;
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) control::ControlWindows* ControlWindowsEntry()
{
    static PeltavoxWindows windows;
    return &windows;
}
