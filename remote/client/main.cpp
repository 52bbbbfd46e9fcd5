// veldoran-dde: sends one command to the running VELDORAN over the session bus,
// for scripts and schedulers.
//
//   veldoran-dde [--service NAME] [--topic NAME] COMMAND
//
// The request goes to the bus name org.veldoran.<service>, object /<topic>,
// method org.veldoran.Dde.Execute, and the program replies as soon as it has the
// command, before carrying it out. Exit status: 0 when the program received the
// command (whether or not the text is one it knows), 1 when it could not be
// delivered (no session bus, no program serving the service or topic, no answer
// within 5 s), 2 for a usage error or a bad name. Every failure is one line on
// standard error.

#include "remote/bus/CommandBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QStringList>

#include <cstdio>

namespace {

constexpr int kDelivered = 0;
constexpr int kNotDelivered = 1;
constexpr int kUsageError = 2;
constexpr int kCallTimeoutMs = 5000;
// The whole bus name may hold at most 255 characters.
constexpr qsizetype kMaxBusNameLength = 255;

int fail(int status, const QString& line)
{
    std::fprintf(stderr, "veldoran-dde: %s\n", line.toUtf8().constData());
    return status;
}

int usage()
{
    std::fputs("usage: veldoran-dde [--service NAME] [--topic NAME] COMMAND\n", stderr);
    return kUsageError;
}

// A refused name as shown in the message: control characters would break the
// one line.
QString printable(QString text)
{
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = u'?';
    return text;
}

// A name element of a bus name or an object path, restricted to letters, digits
// and '_' so that one name means one element; a bus name element may not begin
// with a digit.
bool isNameElement(const QString& name, bool digitMayLead)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        if (!letter && !(digit && (digitMayLead || i > 0)))
            return false;
    }
    return true;
}

struct Request {
    QString service = QString::fromLatin1(remote::kServiceName);
    QString topic = QString::fromLatin1(remote::kTopic);
    QString command;
};

// Fills `request` from the arguments; false on a usage error. "--" ends the
// options, so a command may begin with '-'.
bool parse(const QStringList& args, Request& request)
{
    bool haveCommand = false;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (!optionsEnded && arg == u"--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == u"--service" || arg == u"--topic")) {
            if (i + 1 >= args.size())
                return false;
            (arg == u"--service" ? request.service : request.topic) = args.at(++i);
        } else if (!optionsEnded && arg.startsWith(u'-') && arg.size() > 1) {
            return false;
        } else if (haveCommand) {
            return false;
        } else {
            request.command = arg;
            haveCommand = true;
        }
    }
    return haveCommand;
}

int deliver(const Request& request)
{
    // Registered before the bus's own thread first queues a reply or an error to
    // this thread: registered lazily instead, the first use can race it and Qt
    // then prints "invalid type" warnings to standard error.
    qRegisterMetaType<QDBusMessage>();
    qRegisterMetaType<QDBusError>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return fail(kNotDelivered, QStringLiteral("no session bus"));

    QDBusMessage call = QDBusMessage::createMethodCall(remote::busNameForService(request.service),
                                                       remote::objectPathForTopic(request.topic),
                                                       QString::fromLatin1(remote::kDdeInterface),
                                                       QStringLiteral("Execute"));
    call << request.command;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return kDelivered;

    const QDBusError error(reply);
    const QString name = error.name();
    if (error.type() == QDBusError::ServiceUnknown || name == u"org.freedesktop.DBus.Error.NameHasNoOwner")
        return fail(kNotDelivered, QStringLiteral("no %1 is running").arg(request.service));
    if (error.type() == QDBusError::UnknownObject || error.type() == QDBusError::UnknownInterface ||
        error.type() == QDBusError::UnknownMethod)
        return fail(kNotDelivered, QStringLiteral("%1 serves no topic %2").arg(request.service, request.topic));
    if (error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ||
        error.type() == QDBusError::TimedOut)
        return fail(kNotDelivered, QStringLiteral("%1 did not answer within %2 s")
                                       .arg(request.service)
                                       .arg(kCallTimeoutMs / 1000));
    if (error.type() == QDBusError::Disconnected)
        return fail(kNotDelivered, QStringLiteral("no session bus"));
    return fail(kNotDelivered, QStringLiteral("%1: %2").arg(name, error.message().simplified()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Request request;
    if (!parse(QCoreApplication::arguments(), request))
        return usage();
    if (!isNameElement(request.service, false))
        return fail(kUsageError, QStringLiteral("bad service name \"%1\": letters, digits and _ only, "
                                                "not beginning with a digit")
                                     .arg(printable(request.service)));
    if (remote::busNameForService(request.service).size() > kMaxBusNameLength)
        return fail(kUsageError, QStringLiteral("bad service name \"%1\": longer than %2 characters")
                                     .arg(printable(request.service))
                                     .arg(kMaxBusNameLength - qsizetype(qstrlen(remote::kBusNamePrefix))));
    if (!isNameElement(request.topic, true))
        return fail(kUsageError,
                    QStringLiteral("bad topic name \"%1\": letters, digits and _ only").arg(printable(request.topic)));
    return deliver(request);
}
