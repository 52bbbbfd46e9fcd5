/*
 * Implements a reference-counted property page whose one visible product is an empty widget of
 * fixed size. The object starts with one reference, held by its creator, and deletes itself when
 * the last is released. It is counted in liveObjects from construction to destruction, so that
 * counter must outlive it.
 */
#include "capture/windows/PeltavoxPropPage.h"

#include "capture/Resources.h"
#include "ui/DialogUnits.h"

#include <QWidget>

using namespace automation;

namespace {
constexpr Size kPageSize{250, 62}; // dialog units
}

CPeltavoxPropPage::CPeltavoxPropPage(std::atomic<long>& liveObjects) : liveObjects_(liveObjects)
{
    ++liveObjects_;
}

CPeltavoxPropPage::~CPeltavoxPropPage()
{
    --liveObjects_;
}

HRESULT CPeltavoxPropPage::QueryInterface(const IID& iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IPropertyPage) {
        *out = static_cast<IPropertyPage*>(this);
        // The pointer handed out carries its own reference, which the caller has to release.
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

std::uint32_t CPeltavoxPropPage::AddRef()
{
    return ++refs_;
}

std::uint32_t CPeltavoxPropPage::Release()
{
    // Kept in a local because refs_ no longer exists after the delete.
    const std::uint32_t left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CPeltavoxPropPage::GetPageInfo(std::string* title, Size* size)
{
    if (!title || !size)
        return E_POINTER;
    *title = resources::string(resources::IDS_PELTAVOX_PPG_CAPTION);
    *size = kPageSize;
    return S_OK;
}

HRESULT CPeltavoxPropPage::SetObjects(const std::vector<IUnknown*>&)
{
    return S_OK; // no property is bound to the page
}

HRESULT CPeltavoxPropPage::Activate(QWidget* parent, QWidget** page)
{
    if (!page)
        return E_POINTER;
    // A non-null parent owns the widget; the page keeps no pointer to it, and each call builds
    // another.
    auto* widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("IDD_PROPPAGE_PELTAVOX"));
    const QFont font = ui::legacyFont(QStringLiteral("MS Sans Serif"), 8);
    widget->setFont(font);
    widget->setFixedSize(ui::dialogUnitsToPixels(QSize(kPageSize.cx, kPageSize.cy), font));
    *page = widget;
    return S_OK;
}

HRESULT CPeltavoxPropPage::Apply()
{
    return S_OK;
}
