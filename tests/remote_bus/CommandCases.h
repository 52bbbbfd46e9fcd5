#pragma once
// Execute texts and the operations each must reach, shared by the tests that
// call the handler directly and those that send the texts over the bus.

#include <QString>
#include <QStringList>

#include <vector>

struct CommandCase {
    QString text;
    QStringList calls; // as RecordingCommands notes them
};

inline std::vector<CommandCase> commandCases()
{
    const QStringList none;
    return {
        {"STARTRECORD", {"startRecord"}},
        {"startrecord", {"startRecord"}},
        {" StartRecord  ", {"startRecord"}},
        {"STOPRECORD", {"stopRecord"}},
        {"  stopRecord", {"stopRecord"}},
        {"STARTPLAY", {"player PLAY"}},
        {"STOPPLAY", {"player CLOSE"}},
        {"stopplay ", {"player CLOSE"}},
        // Only the blank is trimmed: other white space stays and spoils the match.
        {"STARTRECORD\r\n", none},
        {"\tSTARTRECORD", none},
        {QString("STARTRECORD") + QChar(0x00A0), none},
        // Whole texts only.
        {"START RECORD", none},
        {"[STARTRECORD]", none},
        {"STARTRECORDX", none},
        {"XSTARTRECORD", none},
        {"STARTRECORD STOPRECORD", none},
        {"", none},
        {"   ", none},
        // The player's own commands are not commands of the service.
        {"PLAY", none},
        {"CLOSE", none},
        {"STOP", none},
        // Only ASCII letters fold: letters of other scripts whose upper case is
        // an ASCII letter (or two) do not make a command.
        {QString::fromUtf8("\u017Ftartrecord"), none}, // long s
        {QString::fromUtf8("\u017FTOPPLAY"), none},
        {QString::fromUtf8("\uFB06artplay"), none}, // st ligature
        {QString::fromUtf8("\uFB05oprecord"), none}, // long s t ligature
        {QString::fromUtf8("\u212Astartrecord"), none}, // Kelvin sign, which lower-cases to k
    };
}
