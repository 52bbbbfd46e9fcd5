/*
 * Sorts the arguments into Qt's and the program's own, and turns the latter into a CommandLine.
 * Qt's are skipped together with their values before QCommandLineParser sees the rest, because it
 * would refuse them as unknown. Help, version and errors are printed here, but ending the program
 * is left to the caller through endWith.
 */
#include "shell/app/CommandLine.h"

#include <QCommandLineParser>
#include <QStringList>

#include <cstdio>
#include <string_view>

namespace app {
namespace {

// Qt's options as QGuiApplication, QApplication and the X11 platform take them.
constexpr std::string_view kQtOptionsWithValue[] = {
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qmljsdebugger", "-qwindowgeometry",
    "-qwindowicon", "-qwindowtitle", "-session", "-style", "-stylesheet", "-display", "-geometry", "-title",
    "-icon", "-name",
};
constexpr std::string_view kQtFlags[] = {"-reverse", "-widgetcount", "-testability"};
// The value is part of the same argument, so "-style=fusion" takes up one place where "-style
// fusion" takes two.
constexpr std::string_view kQtOptionsWithEquals[] = {"-style=", "-stylesheet=", "-qmljsdebugger="};

// How many arguments Qt's option at `arg` takes up (itself and its value);
// 0 when it is not one of Qt's.
int qtOptionLength(std::string_view arg)
{
    // Drops one of two dashes, so that "--style" is compared as "-style" and each table needs one
    // spelling only.
    if (arg.starts_with("--"))
        arg.remove_prefix(1);
    for (const std::string_view option : kQtOptionsWithValue)
        if (arg == option)
            return 2;
    for (const std::string_view option : kQtFlags)
        if (arg == option)
            return 1;
    for (const std::string_view option : kQtOptionsWithEquals)
        if (arg.starts_with(option))
            return 1;
    return 0;
}

// Keeps the option objects beside the parser, so that the same ones that were added are asked for
// with isSet().
struct Parser {
    Parser()
    {
        parser.setApplicationDescription(
            QStringLiteral("VELDORAN, the continuous audio logger.\n"
                           "Qt's own options (-platform NAME, -display NAME, -style NAME, -session ID, ...) are "
                           "taken as well. With no display named the windows are offscreen."));
        parser.addOptions({help, version, record});
    }

    // The arguments but Qt's own.
    bool parse(int argc, char** argv)
    {
        // The first entry is kept whatever it says, since the parser takes it for the program's
        // name. For "-style fusion --record" the loop steps over two arguments and passes on
        // "--record".
        QStringList arguments;
        for (int i = 0; i < argc; ++i) {
            const int qtLength = i > 0 && argv[i] ? qtOptionLength(argv[i]) : 0;
            if (qtLength > 0)
                i += qtLength - 1;
            else
                arguments << QString::fromLocal8Bit(argv[i]);
        }
        // parse() only reports failure, where process() would print and end the program itself.
        return parser.parse(arguments);
    }

    QString usage() const
    {
        // Without an application the parser cannot name the program.
        return parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("veldoran"));
    }

    QCommandLineParser parser;
    const QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help and ends.")};
    const QCommandLineOption version{QStringLiteral("version"), QStringLiteral("Shows the version and ends.")};
    const QCommandLineOption record{QStringLiteral("record"),
                                    QStringLiteral("Starts recording as soon as the program has started, as the "
                                                   "Start Record button does (for a service or a session start).")};
};

} // namespace

CommandLine readCommandLine(int argc, char** argv)
{
    Parser p;
    CommandLine options;
    // Kept and looked at last, because help and version go before an error.
    const bool parsed = p.parse(argc, argv);
    // --help and --version answer even beside a wrong option, as they did when
    // the application still took its options first.
    if (p.parser.isSet(p.help)) {
        std::fputs(qPrintable(p.usage()), stdout);
        options.endWith = 0;
    } else if (p.parser.isSet(p.version)) {
        std::printf("veldoran %s\n", VELDORAN_VERSION);
        options.endWith = 0;
    } else if (!parsed || !p.parser.positionalArguments().isEmpty()) {
        // An unknown option is named by the parser; a stray argument parses well, so its message
        // is made here from the first one.
        const QString error =
            parsed ? QStringLiteral("Unexpected argument '%1'.").arg(p.parser.positionalArguments().first())
                   : p.parser.errorText();
        std::fprintf(stderr, "veldoran: %s\n%s", qPrintable(error), qPrintable(p.usage()));
        options.endWith = 2;
    } else {
        options.record = p.parser.isSet(p.record);
    }
    return options;
}

} // namespace app
