// The alarm command: posix_spawn, then the event loop follows the child.

#include "alarms/AlarmCommand.h"

#include "alarms/AlarmText.h"
#include "platform/ascii/AsciiText.h"
#include "platform/debug/DebugOutput.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace alarms {
namespace {

// The variables of the logger's own that a child must not inherit: with them
// it could tell the service manager the logger is ready or alive.
constexpr const char* kWithheld[] = {"NOTIFY_SOCKET", "WATCHDOG_PID", "WATCHDOG_USEC"};

// How much of the first line of standard error a warning shows.
constexpr std::size_t kShownLine = 200;

// The first line of what a program wrote, at most kShownLine bytes of it,
// cut between characters of UTF-8.
std::string firstLineOf(std::string_view text)
{
    std::string_view line = ascii::takeLine(text);
    if (line.size() > kShownLine) {
        std::size_t cut = kShownLine;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        return printableText(line.substr(0, cut)) + "...";
    }
    return printableText(line);
}

// A figure's name as part of a variable's name: the contract gives lower-case
// letters, digits and '_'; anything else would make a name the child cannot
// read back, so such a figure is left out.
bool fitsVariableName(const std::string& name)
{
    if (name.empty())
        return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

std::vector<std::string> environmentOf(const AlarmChange& change)
{
    std::vector<std::string> own = {
        std::string("VELDORAN_ALARM=") + alarmName(change.kind),
        std::string("VELDORAN_STATE=") + stateName(change),
        "VELDORAN_TEXT=" + change.text,
        "VELDORAN_LOG=" + change.log,
        "VELDORAN_DRIVE=" + change.drive,
        "VELDORAN_TIME=" + utcTimeText(change.unixMs),
        "VELDORAN_SEQUENCE=" + std::to_string(change.sequence),
    };
    for (const Figure& figure : change.figures)
        if (fitsVariableName(figure.name))
            own.push_back("VELDORAN_" + ascii::upper(figure.name) + "=" + numberText(figure.value));

    // The logger's own variables first, less the withheld ones and those the
    // change sets, so that each name is there once, with the change's value.
    const auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> all;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view name = nameOf(*entry);
        bool keep = true;
        for (const char* withheld : kWithheld)
            keep = keep && name != withheld;
        for (const std::string& set : own)
            keep = keep && name != nameOf(set);
        if (keep)
            all.emplace_back(*entry);
    }
    all.insert(all.end(), own.begin(), own.end());
    return all;
}

// Why `path` cannot be the command, or "" when it can. Only an absolute path:
// the logger's working folder is nothing an administrator chose.
std::string refusalOf(const std::string& path)
{
    struct stat status {};
    if (path.front() != '/')
        return "not an absolute path";
    if (::stat(path.c_str(), &status) != 0)
        return errno == ENOENT ? std::string("missing") : std::string("cannot be reached: ") + std::strerror(errno);
    if (S_ISDIR(status.st_mode))
        return "a folder";
    if (!S_ISREG(status.st_mode))
        return "not a regular file";
    if (::access(path.c_str(), X_OK) != 0)
        return "not executable";
    return {};
}

std::string limitText(std::chrono::milliseconds limit)
{
    return limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                     : std::to_string(limit.count()) + " ms";
}

void warn(const std::string& line)
{
    debug::write(line + "\n", debug::Priority::Warning);
}

} // namespace

// The command running now and what the event loop follows of it. Its
// notifiers and timers belong to the AlarmCommand and are let go with
// deleteLater: a run ends inside one of their signals.
struct AlarmCommand::Run {
    AlarmChange change;
    std::string program;
    pid_t pid = -1;
    int pidFd = -1;
    int errorFd = -1;
    QSocketNotifier* exitNotifier = nullptr;
    QSocketNotifier* errorNotifier = nullptr;
    QTimer* poll = nullptr; // only where no pidfd could be had
    QTimer* limit = nullptr;
    std::string errorText; // standard error up to its first line end
    bool errorLineDone = false;
    bool killed = false;

    std::string what() const
    {
        return "Alarm command " + printableText(program) + " for " + alarmName(change.kind) + " " + stateName(change) +
               " (change " + std::to_string(change.sequence) + ")";
    }

    ~Run()
    {
        for (QSocketNotifier* notifier : {exitNotifier, errorNotifier})
            if (notifier) {
                notifier->setEnabled(false); // before its descriptor closes
                notifier->deleteLater();
            }
        for (QTimer* timer : {poll, limit})
            if (timer) {
                timer->stop();
                timer->deleteLater();
            }
        if (pidFd >= 0)
            ::close(pidFd);
        if (errorFd >= 0)
            ::close(errorFd);
    }
};

AlarmCommand::AlarmCommand(QObject* parent) : AlarmCommand(kTimeLimit, parent) {}

AlarmCommand::AlarmCommand(std::chrono::milliseconds timeLimit, QObject* parent)
    : QObject(parent), timeLimit_(timeLimit)
{
}

AlarmCommand::~AlarmCommand() = default;

void AlarmCommand::setProgram(const std::string& path)
{
    const bool again = path == given_;
    given_ = path;
    const std::string refusal = path.empty() ? std::string() : refusalOf(path);
    if (!refusal.empty() && !(again && refusal == refusal_))
        warn("[Alarms] Command=" + printableText(path) + " is not used: " + refusal);
    refusal_ = refusal;
    program_ = refusal.empty() ? path : std::string();
}

void AlarmCommand::deliver(const AlarmChange& change)
{
    if (program_.empty())
        return;
    if (waiting_.size() >= kMaxWaiting) {
        const AlarmChange& oldest = waiting_.front();
        warn("Alarm command " + printableText(program_) + ": " + std::to_string(kMaxWaiting) +
             " changes wait already; change " + std::to_string(oldest.sequence) + " (" + alarmName(oldest.kind) + " " +
             stateName(oldest) + ") is dropped without being run");
        waiting_.pop_front();
    }
    waiting_.push_back(change);
    if (!run_)
        startNext();
}

void AlarmCommand::startNext()
{
    while (!run_ && !waiting_.empty()) {
        if (program_.empty()) {
            waiting_.clear(); // the command was taken away: nothing to run them with
            return;
        }
        const AlarmChange change = std::move(waiting_.front());
        waiting_.pop_front();
        start(change);
    }
}

void AlarmCommand::start(const AlarmChange& change)
{
    auto run = std::make_unique<Run>();
    run->change = change;
    run->program = program_;

    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        const int error = errno;
        warn(run->what() + " could not be started: " + std::strerror(error));
        return;
    }
    run->errorFd = errorPipe[0];
    // The child's end blocks, as a program expects of its standard error.
    ::fcntl(errorPipe[1], F_SETFL, ::fcntl(errorPipe[1], F_GETFL) & ~O_NONBLOCK);

    // dup2 first: where the logger runs without standard descriptors the
    // pipe's end may itself be 0 or 1, which the /dev/null opens would close.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setpgroup(&attributes, 0); // a group of its own, numbered as its pid
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::vector<std::string> arguments = {run->program, stateName(change), alarmName(change.kind), change.text};
    const std::vector<std::string> environment = environmentOf(change);
    std::vector<char*> argv, envp;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (const std::string& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    const int failed = ::posix_spawn(&run->pid, run->program.c_str(), &actions, &attributes, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(errorPipe[1]);
    if (failed != 0) {
        warn(run->what() + " could not be started: " + std::strerror(failed));
        return;
    }

    run->errorNotifier = new QSocketNotifier(run->errorFd, QSocketNotifier::Read, this);
    connect(run->errorNotifier, &QSocketNotifier::activated, this, &AlarmCommand::readStandardError);
    // The system call, not glibc 2.36's wrapper, whose header declares it
    // without C linkage.
    run->pidFd = static_cast<int>(::syscall(SYS_pidfd_open, run->pid, 0));
    if (run->pidFd >= 0) {
        run->exitNotifier = new QSocketNotifier(run->pidFd, QSocketNotifier::Read, this);
        connect(run->exitNotifier, &QSocketNotifier::activated, this, &AlarmCommand::ended);
    } else {
        run->poll = new QTimer(this);
        connect(run->poll, &QTimer::timeout, this, &AlarmCommand::ended);
        run->poll->start(50);
    }
    run->limit = new QTimer(this);
    run->limit->setSingleShot(true);
    connect(run->limit, &QTimer::timeout, this, &AlarmCommand::timedOut);
    run->limit->start(timeLimit_);
    run_ = std::move(run);
}

void AlarmCommand::readStandardError()
{
    if (!run_ || run_->errorFd < 0)
        return;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(run_->errorFd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return; // EAGAIN: all there is for now
        if (got == 0) {
            run_->errorNotifier->setEnabled(false); // every writer has closed it
            return;
        }
        // Beyond the first line (or a line too long to show) it is read only
        // so that the program never waits on a full pipe.
        if (!run_->errorLineDone) {
            run_->errorText.append(buffer, static_cast<std::size_t>(got));
            run_->errorLineDone =
                run_->errorText.find('\n') != std::string::npos || run_->errorText.size() > 2 * kShownLine;
        }
    }
}

void AlarmCommand::ended()
{
    if (!run_)
        return;
    int status = 0;
    pid_t reaped;
    do
        reaped = ::waitpid(run_->pid, &status, WNOHANG);
    while (reaped < 0 && errno == EINTR);
    const int error = errno;
    if (reaped == 0)
        return;          // still running (a poll, or a wake-up without an end)
    readStandardError(); // what it wrote just before it ended
    if (reaped < 0) {
        warn(run_->what() + ": its end could not be learnt: " + std::strerror(error));
    } else if (run_->killed) {
        warn(run_->what() + " still ran after " + limitText(timeLimit_) + " and was killed with its process group");
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        const std::string line = firstLineOf(run_->errorText);
        warn(run_->what() + " ended with exit status " + std::to_string(WEXITSTATUS(status)) +
             (line.empty() ? std::string() : ": " + line));
    } else if (WIFSIGNALED(status)) {
        const char* name = ::sigabbrev_np(WTERMSIG(status));
        const std::string line = firstLineOf(run_->errorText);
        warn(run_->what() + " ended by signal " + std::to_string(WTERMSIG(status)) +
             (name ? std::string(" (SIG") + name + ")" : std::string()) + (line.empty() ? std::string() : ": " + line));
    }
    run_.reset();
    startNext();
}

void AlarmCommand::timedOut()
{
    if (!run_ || run_->killed)
        return;
    // The group, not the pid: a script's children must go with it. The
    // child is not reaped before its end is seen, so its group's number is
    // still its own.
    run_->killed = ::kill(-run_->pid, SIGKILL) == 0;
}

} // namespace alarms
