/*
 * Reads argv in two passes over one option table. The first pass ignores parse errors and answers
 * only help or version; the second runs after Qt has taken its own options out, so whatever is
 * still unknown there is reported. Each pass builds a new Parser, so nothing carries over between
 * them.
 */
#include "shell/app/CommandLine.h"

#include <QCommandLineParser>
#include <QStringList>

#include <cstdio>

namespace app {
namespace {

// The options are declared below the constructor but initialised before its body runs, so
// addOptions() gets finished objects.
struct Parser {
    Parser()
    {
        parser.setApplicationDescription(QStringLiteral("VELDORAN, the continuous audio logger."));
        parser.addOptions({help, version, record});
    }

    bool parse(int argc, char** argv)
    {
        QStringList arguments;
        // argv[0] goes in too: the parser takes the first entry as the program's name and skips
        // it.
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        // parse() only reports failure; process() would print the error and end the program
        // itself.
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

std::optional<int> answerHelpOrVersion(int argc, char** argv)
{
    Parser p;
    p.parse(argc, argv); // Qt's own options are unknown here, and no error yet
    // Help is tested first, so "--version --help" prints the usage alone.
    if (p.parser.isSet(p.help)) {
        std::fputs(qPrintable(p.usage()), stdout);
        return 0;
    }
    if (p.parser.isSet(p.version)) {
        std::printf("veldoran %s\n", VELDORAN_VERSION);
        return 0;
    }
    return std::nullopt;
}

std::optional<CommandLine> readCommandLine(int argc, char** argv)
{
    Parser p;
    if (!p.parse(argc, argv) || !p.parser.positionalArguments().isEmpty()) {
        // An empty error text means that parsing succeeded and a positional argument brought us
        // here, so first() has an element: "veldoran foo" gives "Unexpected argument 'foo'."
        const QString error = p.parser.errorText().isEmpty()
                                  ? QStringLiteral("Unexpected argument '%1'.").arg(p.parser.positionalArguments().first())
                                  : p.parser.errorText();
        std::fprintf(stderr, "veldoran: %s\n%s", qPrintable(error), qPrintable(p.usage()));
        return std::nullopt;
    }
    CommandLine options;
    options.record = p.parser.isSet(p.record);
    return options;
}

} // namespace app
