#include "platform/window/qt/QtMessages.h"

#include "platform/debug/DebugOutput.h"
#include "platform/debug/RepeatLimit.h"

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>

namespace window {
namespace {

constexpr auto kRepeatInterval = std::chrono::minutes(1);
// Shapes remembered at most; more are forgotten all at once, which lets a
// repeat through early but keeps the memory of a long run bounded.
constexpr std::size_t kShapesKept = 256;

// True when a line of this shape was not let through in the last interval
// (and notes it as let through now). Qt logs from any thread.
bool firstInInterval(const std::string& line)
{
    static std::mutex mutex;
    static std::unordered_map<std::string, std::chrono::steady_clock::time_point> passed;
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard<std::mutex> lock(mutex);
    if (passed.size() >= kShapesKept)
        passed.clear();
    const auto [entry, isNew] = passed.try_emplace(debug::lineShape(line), now);
    if (isNew)
        return true;
    if (now - entry->second < kRepeatInterval)
        return false;
    entry->second = now;
    return true;
}

void handleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const bool operatorMustRead = type == QtCriticalMsg || type == QtFatalMsg;
    QString formatted = qFormatLogMessage(type, context, message);
    // One message, one line: a message that spans lines keeps its words.
    formatted.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const std::string line = formatted.toStdString() + '\n';
    if (operatorMustRead) {
        debug::write(line, debug::Priority::Warning);
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    } else if (firstInInterval(line)) {
        debug::write(line, debug::Priority::Debug);
    }
}

} // namespace

void sendQtMessagesToDebugChannel()
{
    qInstallMessageHandler(handleQtMessage);
}

} // namespace window
