#pragma once
// The About window: product name, version, the maker's ownership line, legal
// notice and contact lines. Not modal; opening it again while it is open brings
// the same window forward.

#include <QString>
#include <QWidget>

class QLabel;

namespace shell {

class AboutWindow : public QWidget {
    Q_OBJECT
public:
    // Shows the one About window, creating it on first use. Closing it destroys
    // it; the next call creates it afresh.
    static AboutWindow* showAbout();

    // The texts as composed, lines ended or separated by a carriage return
    // alone ("\r"). A QLabel does not break lines at "\r", so the labels show
    // the same texts with "\n" in its place.
    static QString infoText();
    static QString numbersText();

    QLabel* lblInfo = nullptr;
    QLabel* lblnumbers = nullptr;

private:
    AboutWindow();
};

// The program's version information.
struct ProgramVersion {
    static constexpr const char* productName = "VELDORAN";
    static constexpr int major = 1, minor = 0, revision = 0;
    static constexpr const char* ownership = "Copyright \u00A9 1996 Tolvenco. All rights reserved.";
};

} // namespace shell
