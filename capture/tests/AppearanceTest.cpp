// What a container shows of the control: its design-time picture, its About
// box, its property page, its size and status bits.

#include "capture/tests/ControlFixture.h"

#include "ui/DialogUnits.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>

using namespace automation;

namespace {

using Appearance = ControlFixture;

// The control draws through its view interface into an image larger than the target rectangle, so
// single pixels can be checked both inside and outside it.
TEST_F(Appearance, theDesignTimePictureIsTheBitmapStretchedOverTheRectangle)
{
    auto view = control_.query<IViewObject>(IID_IViewObject);
    ASSERT_TRUE(view);
    QImage canvas(64, 64, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        // The inner block ends the painter before the canvas is read. The 32 x 30 target starts at
        // (8, 8), so bitmap pixel (x, y) lands on canvas pixels from (8 + 2x, 8 + 2y).
        QPainter painter(&canvas);
        ASSERT_EQ(view->Draw(DVASPECT_CONTENT, &painter, QRect(8, 8, 32, 30)), S_OK);
    }
    // Outside the rectangle nothing is drawn; inside, each bitmap pixel covers 2 x 2.
    EXPECT_EQ(canvas.pixelColor(4, 4), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(50, 50), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(8, 8), QColor(0xC0, 0xC0, 0xC0));       // background
    EXPECT_EQ(canvas.pixelColor(8 + 2 * 2, 8 + 2 * 1), QColor(Qt::black)); // frame
    // The added 1s pick the far corner of the 2 x 2 block: bitmap pixel (12, 2) covers (32, 12) to
    // (33, 13), and (33, 13) is read.
    EXPECT_EQ(canvas.pixelColor(8 + 2 * 12 + 1, 8 + 2 * 2 + 1), QColor(0xFF, 0, 0));
    EXPECT_EQ(canvas.pixelColor(8 + 2 * 12, 8 + 2 * 5), QColor(0, 0x80, 0));
}

TEST_F(Appearance, theControlKeepsItsSizeAndReportsItsStatus)
{
    auto object = control_.query<IOleObject>(IID_IOleObject);
    ASSERT_TRUE(object);
    Size extent;
    ASSERT_EQ(object->GetExtent(DVASPECT_CONTENT, &extent), S_OK);
    // OLE extents are in hundredths of a millimetre, so 635 is 6.35 mm, or 24 pixels at 96 dpi.
    EXPECT_EQ(extent.cx, 635);
    EXPECT_EQ(extent.cy, 582);
    EXPECT_EQ(object->SetExtent(DVASPECT_CONTENT, {2000, 2000}), E_FAIL);
    // Read again to show that the refused resize left the width as it was.
    ASSERT_EQ(object->GetExtent(DVASPECT_CONTENT, &extent), S_OK);
    EXPECT_EQ(extent.cx, 635);

    std::uint32_t status = 0;
    ASSERT_EQ(object->GetMiscStatus(DVASPECT_CONTENT, &status), S_OK);
    // The whole word is compared, so one status bit gained or lost fails the test.
    EXPECT_EQ(status, 0x20591u);
    std::string userType;
    ASSERT_EQ(object->GetUserType(&userType), S_OK);
    EXPECT_EQ(userType, "Peltavox Control");
}

TEST_F(Appearance, theAboutBoxShowsTheControlAndItsVersion)
{
    QString title;
    QStringList texts;
    QSize size;
    QString defaultButton;
    QStringList cutOrCovered; // lines that do not fit, or that run into the button or the edge
    // Set up before the call that opens the dialog. The callback copies what it sees into the
    // locals, which are checked once the call has returned.
    inspectNextModal([&](QWidget* dialog) {
        title = dialog->windowTitle();
        size = dialog->size();
        QRect button;
        // Buttons come first because the label loop needs the button's rectangle for its overlap
        // check.
        for (auto* b : dialog->findChildren<QPushButton*>()) {
            button = b->geometry();
            if (b->isDefault())
                defaultButton = b->text();
        }
        for (auto* label : dialog->findChildren<QLabel*>()) {
            texts << label->text();
            const QRect shown = label->geometry();
            // A label narrower than its size hint would have its text cut off.
            if (shown.width() < label->sizeHint().width() || shown.intersects(button) ||
                !dialog->rect().contains(shown))
                cutOrCovered << label->text();
        }
    });
    const CallResult r = call("AboutBox");
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.value.type, VarType::Empty);
    EXPECT_EQ(title, "About Peltavox Control");
    EXPECT_TRUE(texts.contains("Peltavox Control, Version 1.0"));
    EXPECT_EQ(texts.size(), 4);
    EXPECT_EQ(defaultButton, "OK");
    EXPECT_TRUE(cutOrCovered.isEmpty()) << cutOrCovered.join(" | ").toStdString();
    const QFont font = ui::legacyFont("MS Sans Serif", 8);
    // Dialog units scale with the font, so the expected pixel size is worked out from the same
    // font rather than fixed.
    EXPECT_EQ(size, ui::dialogUnitsToPixels(QSize(260, 55), font));
}

TEST_F(Appearance, thePropertiesVerbShowsOneEmptyGeneralPage)
{
    auto pages = control_.query<ISpecifyPropertyPages>(IID_ISpecifyPropertyPages);
    ASSERT_TRUE(pages);
    std::vector<CLSID> clsids;
    ASSERT_EQ(pages->GetPages(&clsids), S_OK);
    ASSERT_EQ(clsids.size(), 1u);
    EXPECT_EQ(formatGuid(clsids[0]), "{FF7B37E4-9BCD-11CF-9820-00400519B8D3}");

    QStringList tabs;
    QSize pageSize;
    // Starts at -1 so that a page never reached cannot pass for one with no children.
    int pageChildren = -1;
    inspectNextModal([&](QWidget* sheet) {
        if (auto* tabWidget = sheet->findChild<QTabWidget*>()) {
            for (int i = 0; i < tabWidget->count(); ++i)
                tabs << tabWidget->tabText(i);
            if (QWidget* page = tabWidget->widget(0)) {
                pageSize = page->size();
                // findChildren searches the whole tree, so nested widgets would count too.
                pageChildren = static_cast<int>(page->findChildren<QWidget*>().size());
            }
        }
    });
    auto object = control_.query<IOleObject>(IID_IOleObject);
    ASSERT_EQ(object->DoVerb(OLEIVERB_PROPERTIES, nullptr), S_OK);
    EXPECT_EQ(tabs, QStringList{"General"});
    EXPECT_EQ(pageChildren, 0);
    const QFont font = ui::legacyFont("MS Sans Serif", 8);
    EXPECT_EQ(pageSize, ui::dialogUnitsToPixels(QSize(250, 62), font));
}

} // namespace
