#pragma once
// The splash window: the product logo while the program starts. Its timer
// shows the main window 3000 ms after the splash was first shown (loaded), then
// closes it.

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QTimer;

namespace shell {

class Splash : public QWidget {
    Q_OBJECT
public:
    // `mainWindow` is shown when the timer fires (nothing is shown when it has
    // been destroyed by then). The timer starts when the splash is first shown.
    explicit Splash(QWidget* mainWindow);
    QTimer* timer() const { return tmrSplash_; }

protected:
    void showEvent(QShowEvent* event) override;
    // The timer is the only way to close the splash: a close asked by the
    // window system (the operator) while the timer runs is refused, so the main
    // window cannot be left hidden. The program's own closes (and quitting)
    // are accepted.
    void closeEvent(QCloseEvent* event) override;

private:
    void showMainWindow();

    QPointer<QWidget> mainWindow_;
    QTimer* tmrSplash_;
    bool timerStarted_ = false;
};

// The product logo, `size` device-independent pixels, for the screen's pixel ratio.
QPixmap productLogoPixmap(const QSize& size, qreal devicePixelRatio = 1.0);

} // namespace shell
