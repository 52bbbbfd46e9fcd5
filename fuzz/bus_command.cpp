// The command text of the bus interface: a text runs the command it names,
// by the documented rule (ASCII letters in any case, blanks at both ends), or
// nothing; never another command, never more than one.

#include "fuzz/FuzzCheck.h"
#include "remote/bus/CommandBus.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace {

class RecordingCommands : public remote::Commands {
public:
    std::vector<QString> done;
    void startRecord() override { done.push_back(QStringLiteral("STARTRECORD")); }
    void stopRecord() override { done.push_back(QStringLiteral("STOPRECORD")); }
    void playerCommand(const QString& command) override
    {
        done.push_back(command == QStringLiteral("PLAY") ? QStringLiteral("STARTPLAY")
                                                          : QStringLiteral("STOPPLAY:") + command);
    }
};

// The command a text names, compared letter by letter, or "".
QString named(const QString& text)
{
    qsizetype first = 0, last = text.size();
    while (first < last && text[first] == u' ')
        ++first;
    while (last > first && text[last - 1] == u' ')
        --last;
    for (const char* name : {"STARTRECORD", "STOPRECORD", "STARTPLAY", "STOPPLAY"}) {
        const QString command = QString::fromLatin1(name);
        if (last - first != command.size())
            continue;
        bool same = true;
        for (qsizetype k = 0; k < command.size() && same; ++k) {
            const char16_t c = text[first + k].unicode();
            const char16_t folded = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
            same = folded == command[k].unicode();
        }
        if (same)
            return command == QStringLiteral("STOPPLAY") ? QStringLiteral("STOPPLAY:CLOSE") : command;
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    RecordingCommands commands;
    remote::CommandBus bus(commands);
    bus.LinkExecute(text);
    const QString expected = named(text);
    FUZZ_CHECK(commands.done.size() == (expected.isEmpty() ? 0u : 1u));
    if (!expected.isEmpty())
        FUZZ_CHECK(commands.done.front() == expected);
    return 0;
}
