// The splash window: where it stands, what it shows, and that its one timer
// brings up the main window and closes the splash.

#include "shell/windows/Splash.h"

#include "ui/UiUnits.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>

#include <memory>

namespace {

int px(int twips)
{
    return ui::twipsToPixels(twips, ui::screenDpi());
}

void fireTimer(QTimer* timer)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
}

TEST(Splash, isABorderlessSplashWindowWithoutTaskbarEntry)
{
    QWidget main;
    shell::Splash splash(&main);
    EXPECT_TRUE(splash.isWindow());
    EXPECT_EQ(splash.windowType(), Qt::SplashScreen);
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
}

// The interval counts from the splash being shown (loaded), on a precise
// timer: a coarse one may fire up to 5 % early.
TEST(Splash, timerRunsOnceFor3000MsFromTheSplashBeingShown)
{
    QWidget main;
    shell::Splash splash(&main);
    ASSERT_NE(splash.timer(), nullptr);
    EXPECT_FALSE(splash.timer()->isActive()) << "running before the splash is shown";
    splash.show();
    EXPECT_TRUE(splash.timer()->isActive());
    EXPECT_TRUE(splash.timer()->isSingleShot());
    EXPECT_EQ(splash.timer()->interval(), 3000);
    EXPECT_EQ(splash.timer()->timerType(), Qt::PreciseTimer);
    EXPECT_FALSE(main.isVisible());
}

// However long the splash waited to be shown, the main window comes no earlier
// than 3000 ms after that.
TEST(Splash, mainWindowAppearsNoEarlierThan3000MsAfterTheSplashIsShown)
{
    QWidget main;
    shell::Splash splash(&main);
    QThread::msleep(200); // the start-up's work between making the splash and showing it
    QElapsedTimer sinceShown;
    sinceShown.start();
    splash.show();
    while (!main.isVisible() && sinceShown.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(main.isVisible());
    EXPECT_GE(sinceShown.elapsed(), 3000);
    EXPECT_FALSE(splash.isVisible());
}

TEST(Splash, timerShowsTheMainWindowThenClosesTheSplash)
{
    QWidget main;
    shell::Splash splash(&main);
    splash.show();
    ASSERT_FALSE(main.isVisible());

    fireTimer(splash.timer());

    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(main.isModal());
    EXPECT_FALSE(splash.isVisible());
    EXPECT_FALSE(splash.timer()->isActive()) << "closing ends the timer";
}

TEST(Splash, mainWindowIsShownBeforeTheSplashCloses)
{
    // The main window must be up when the splash goes, so that the program
    // never has no window at all (and quitting on the last closed window
    // cannot end it).
    QWidget main;
    shell::Splash splash(&main);
    splash.show();
    bool mainVisibleAtClose = false;
    struct Watcher : QObject {
        QWidget* main;
        bool* seen;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Close)
                *seen = main->isVisible();
            return false;
        }
    } watcher;
    watcher.main = &main;
    watcher.seen = &mainVisibleAtClose;
    splash.installEventFilter(&watcher);
    fireTimer(splash.timer());
    EXPECT_TRUE(mainVisibleAtClose);
}

TEST(Splash, mainWindowDestroyedBeforeTheTimerIsNotTouched)
{
    auto main = std::make_unique<QWidget>();
    shell::Splash splash(main.get());
    splash.show();
    main.reset();
    fireTimer(splash.timer());
    EXPECT_FALSE(splash.isVisible());
}

// The window system (the operator) cannot close the splash while its timer
// runs, or the main window would never appear; the program's own close works.
TEST(Splash, refusesACloseFromTheWindowSystemWhileTheTimerRuns)
{
    QWidget main;
    shell::Splash splash(&main);
    splash.show();

    QCloseEvent fromWindowSystem;
    QSpontaneKeyEvent::setSpontaneous(&fromWindowSystem);
    QApplication::instance()->notify(&splash, &fromWindowSystem);
    EXPECT_FALSE(fromWindowSystem.isAccepted());
    EXPECT_TRUE(splash.timer()->isActive());

    EXPECT_TRUE(splash.close());
    EXPECT_FALSE(splash.isVisible());
    EXPECT_FALSE(splash.timer()->isActive());
}

// Centred for its designed 3330 x 1485 twips, then 3260 x 760 with the same
// corner: 35 twips left of and about 362 twips above the true centre.
TEST(Splash, standsWhereTheDesignedSizeIsCentred)
{
    QWidget main;
    shell::Splash splash(&main);
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->geometry();

    EXPECT_EQ(splash.size(), QSize(px(3260), px(760)));
    const QPoint centre = splash.geometry().center();
    EXPECT_NEAR(centre.x(), area.center().x() - px(35), 2);
    EXPECT_NEAR(centre.y(), area.center().y() - px(362), 2);
}

TEST(Splash, showsTheLogoOnAWhiteField)
{
    QWidget main;
    shell::Splash splash(&main);
    const double dpi = ui::screenDpi();

    auto* field = splash.findChild<QLabel*>(QStringLiteral("Label1"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->geometry(), ui::twipsRect(75, 75, 3105, 615, dpi));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(field->palette().color(QPalette::Window), QColor(255, 255, 255));

    auto* logo = splash.findChild<QLabel*>(QStringLiteral("imgLogo"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->geometry(), ui::twipsRect(90, 90, 3060, 540, dpi));
    const QImage picture = logo->pixmap().toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), logo->size() * logo->pixmap().devicePixelRatio());

    // Mostly white, with ink on it: the name and the waveform were drawn.
    int white = 0, ink = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            (picture.pixel(x, y) == qRgb(255, 255, 255) ? white : ink)++;
    EXPECT_GT(white, ink);
    EXPECT_GT(ink, picture.width() * picture.height() / 50);
}

TEST(Splash, logoOfNoSizeIsAnEmptyPicture)
{
    EXPECT_TRUE(shell::productLogoPixmap(QSize(0, 0)).isNull());
    EXPECT_FALSE(shell::productLogoPixmap(QSize(1, 1)).isNull());
}

} // namespace
