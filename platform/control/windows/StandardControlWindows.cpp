/*
 * Shows the error box and builds the modal property sheet from page objects created by class id.
 * The sheet needs a QApplication, which is checked first; the box goes to ui::showMessageBox
 * without that check. Each page is given the control before it is activated, and its changes are
 * applied only after OK.
 */
#include "platform/control/windows/StandardControlWindows.h"

#include "platform/automation/Creation.h"
#include "platform/debug/DebugOutput.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace control {

using namespace automation;

bool StandardControlWindows::canShowWidgets(const std::string& what)
{
    // A QCoreApplication or QGuiApplication instance fails this cast, as does having none; widgets
    // need a QApplication.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    debug::write(what + " not shown: the process has no windows\n", debug::Priority::Warning);
    return false;
}

void StandardControlWindows::showError(const std::string& text)
{
    ui::showMessageBox({QString(), QString::fromStdString(text), ui::MessageIcon::Stop, ui::MessageButtons::Ok});
}

void StandardControlWindows::showPropertySheet(IDispatch* control, const std::string& caption,
                                               const std::vector<CLSID>& pageClasses, QWidget* parent)
{
    if (!canShowWidgets(caption))
        return;
    QDialog sheet(parent);
    sheet.setWindowTitle(QString::fromStdString(caption));
    auto* tabs = new QTabWidget(&sheet);
    // Declared after the sheet, so these page references are released before the dialog destroys
    // its tabs.
    std::vector<ComPtr<IPropertyPage>> pages;
    for (const CLSID& clsid : pageClasses) {
        ComPtr<IPropertyPage> page;
        if (failed(createInstance(clsid, IID_IPropertyPage, page.put())))
            continue;
        std::string title;
        Size size;
        QWidget* widget = nullptr;
        page->GetPageInfo(&title, &size);
        page->SetObjects({control});
        if (succeeded(page->Activate(tabs, &widget)) && widget)
            tabs->addTab(widget, QString::fromStdString(title));
        pages.push_back(page);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &sheet);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &sheet, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
    auto* layout = new QVBoxLayout(&sheet);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    // exec runs a nested event loop and returns when the sheet closes; Cancel leaves without
    // calling Apply.
    if (sheet.exec() == QDialog::Accepted)
        for (auto& page : pages)
            page->Apply();
}

} // namespace control
