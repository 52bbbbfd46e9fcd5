#pragma once
// CPeltavoxPropPage: the control's property page, "General". It binds no
// property, so the container's property sheet shows it empty and it edits
// nothing; it exists so the sheet has the page containers expect.

#include "platform/automation/Interfaces.h"

#include <atomic>

class CPeltavoxPropPage final : public automation::IPropertyPage {
public:
    explicit CPeltavoxPropPage(std::atomic<long>& liveObjects);

    static const char* className() { return "CPeltavoxPropPage"; }

    automation::HRESULT QueryInterface(const automation::IID& iid, void** out) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    automation::HRESULT GetPageInfo(std::string* title, automation::Size* sizeInDialogUnits) override;
    automation::HRESULT SetObjects(const std::vector<automation::IUnknown*>& objects) override;
    automation::HRESULT Activate(QWidget* parent, QWidget** page) override;
    automation::HRESULT Apply() override;

private:
    ~CPeltavoxPropPage();

    std::atomic<long>& liveObjects_;
    std::atomic<std::uint32_t> refs_{1};
};
