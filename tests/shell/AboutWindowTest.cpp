// The About window: its caption and texts, its window kind, and that there is
// only ever one.

#include "shell/windows/AboutWindow.h"

#include "ui/UiUnits.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>

namespace {

int openAboutWindows()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<shell::AboutWindow*>(widget) && widget->isVisible())
            ++count;
    return count;
}

// Closes the window (which deletes it) and lets the deletion happen, so every
// test starts with no About window.
void closeAbout(QPointer<shell::AboutWindow> window)
{
    if (window)
        window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(AboutWindow, captionNamesTheProduct)
{
    QPointer<shell::AboutWindow> about = shell::AboutWindow::showAbout();
    ASSERT_TRUE(about);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About VELDORAN"));
    closeAbout(about);
}

// Ownership line, product, version, an empty line, each ended by a carriage
// return alone, then the legal notice without a line end.
TEST(AboutWindow, infoTextHoldsOwnershipProductVersionAndNotice)
{
    const QString text = shell::AboutWindow::infoText();
    EXPECT_FALSE(text.contains(u'\n'));
    const QStringList lines = text.split(u'\r');
    ASSERT_EQ(lines.size(), 5) << text.toStdString();
    EXPECT_EQ(lines[0], QString::fromUtf8(shell::ProgramVersion::ownership));
    EXPECT_EQ(lines[1], QStringLiteral("VELDORAN"));
    EXPECT_EQ(lines[2], QStringLiteral("Version: 1.0.0"));
    EXPECT_EQ(lines[3], QString());
    const QString notice = lines[4];
    EXPECT_FALSE(notice.isEmpty());
    EXPECT_EQ(notice.count(QStringLiteral(". ")) + (notice.endsWith(u'.') ? 1 : 0), 3)
        << "three sentences: " << notice.toStdString();
}

TEST(AboutWindow, contactLinesAreTelephoneFaxMailAndWeb)
{
    const QStringList lines = shell::AboutWindow::numbersText().split(u'\r');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_FALSE(shell::AboutWindow::numbersText().contains(u'\n'));
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Phone")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Fax")));
    EXPECT_TRUE(lines[2].contains(u'@'));
    EXPECT_TRUE(lines[3].contains(QStringLiteral("www.")));
}

// A label does not break lines at "\r", so it shows the texts with line feeds;
// apart from that it shows them exactly, as plain text.
TEST(AboutWindow, labelsShowTheTextsLineByLine)
{
    QPointer<shell::AboutWindow> about = shell::AboutWindow::showAbout();
    ASSERT_TRUE(about && about->lblInfo && about->lblnumbers);
    QString info = shell::AboutWindow::infoText();
    QString numbers = shell::AboutWindow::numbersText();
    EXPECT_EQ(about->lblInfo->text(), info.replace(u'\r', u'\n'));
    EXPECT_EQ(about->lblnumbers->text(), numbers.replace(u'\r', u'\n'));
    EXPECT_TRUE(about->lblInfo->text().contains(QStringLiteral("\nVersion: 1.0.0\n")));
    EXPECT_EQ(about->lblInfo->textFormat(), Qt::PlainText);
    EXPECT_TRUE(about->lblInfo->wordWrap());
    EXPECT_EQ(about->lblInfo->palette().color(QPalette::Window), QColor(192, 192, 192));
    closeAbout(about);
}

TEST(AboutWindow, labelsStandAtTheirPlaces)
{
    QPointer<shell::AboutWindow> about = shell::AboutWindow::showAbout();
    ASSERT_TRUE(about);
    const double dpi = ui::screenDpi();
    EXPECT_EQ(about->size(), QSize(ui::twipsToPixels(4845, dpi), ui::twipsToPixels(4095, dpi)));
    EXPECT_EQ(about->lblInfo->geometry(), ui::twipsRect(90, 120, 4665, 2685, dpi));
    EXPECT_EQ(about->lblnumbers->geometry(), ui::twipsRect(90, 3000, 2655, 945, dpi));
    closeAbout(about);
}

// Fixed size, a close box but no minimise or maximise button, no taskbar entry
// (a tool window), not modal.
TEST(AboutWindow, isAFixedToolWindowWithOnlyACloseBox)
{
    QPointer<shell::AboutWindow> about = shell::AboutWindow::showAbout();
    ASSERT_TRUE(about);
    EXPECT_EQ(about->windowType(), Qt::Tool);
    const Qt::WindowFlags flags = about->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(about->minimumSize(), about->maximumSize());
    EXPECT_FALSE(about->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    closeAbout(about);
}

TEST(AboutWindow, openingTwiceShowsOneWindow)
{
    QPointer<shell::AboutWindow> first = shell::AboutWindow::showAbout();
    first->lblInfo->setProperty("marker", 1); // survives only if not rebuilt
    QPointer<shell::AboutWindow> second = shell::AboutWindow::showAbout();
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->lblInfo->property("marker").toInt(), 1) << "brought forward without reloading";
    EXPECT_EQ(openAboutWindows(), 1);
    closeAbout(second);
}

TEST(AboutWindow, closingDestroysItAndTheNextOpeningCreatesItAfresh)
{
    QPointer<shell::AboutWindow> first = shell::AboutWindow::showAbout();
    closeAbout(first);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(openAboutWindows(), 0);

    QPointer<shell::AboutWindow> again = shell::AboutWindow::showAbout();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isVisible());
    EXPECT_EQ(openAboutWindows(), 1);
    closeAbout(again);
}

} // namespace
