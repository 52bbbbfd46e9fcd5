#include "shell/Monitoring.h"

#include "alarms/AlarmCommand.h"
#include "alarms/WebhookSender.h"
#include "logger/LogRecorder.h"
#include "logger/StatusWatch.h"
#include "platform/debug/DebugOutput.h"

#include <QFileSystemWatcher>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace shell {
namespace {

// Changes of the file closer together than this are one change: the store's
// save is a write of a temporary file and a rename, an editor's several.
constexpr int kSettleMs = 250;

// The file as stat sees it; "" when it is not there. Two reads of one file
// give one stamp; a rename over it or a write in place another.
std::string stampOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' + std::to_string(st.st_size) + ':' +
           std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) + ':' +
           std::to_string(st.st_ctim.tv_sec) + '.' + std::to_string(st.st_ctim.tv_nsec);
}

} // namespace

Monitoring::Monitoring(settings::SettingsStore& store, std::string settingsPath, clk::Clock& clock,
                       logger::LogRecorder& recorder, logger::StatusWatch& watch, QObject* parent)
    : QObject(parent), store_(store), settingsPath_(std::move(settingsPath)), clock_(clock), recorder_(recorder),
      watch_(watch), centre_(new alarms::AlarmCentre(this)), watcher_(new QFileSystemWatcher(this)),
      settle_(new QTimer(this))
{
    // The channels besides the system log, each given its part of [Alarms]
    // in apply(); the centre owns them.
    auto command = std::make_unique<alarms::AlarmCommand>();
    command_ = command.get();
    centre_->addChannel(std::move(command));
    auto webhook = std::make_unique<alarms::WebhookSender>();
    webhook_ = webhook.get();
    centre_->addChannel(std::move(webhook));

    settle_->setSingleShot(true);
    settle_->setInterval(kSettleMs);
    connect(settle_, &QTimer::timeout, this, &Monitoring::readSettings);
    connect(watcher_, &QFileSystemWatcher::fileChanged, settle_, qOverload<>(&QTimer::start));
    connect(watcher_, &QFileSystemWatcher::directoryChanged, settle_, qOverload<>(&QTimer::start));
    readSettings();

    connect(&watch_, &logger::StatusWatch::updated, this, &Monitoring::observe);
    // The outage's signals come in the middle of a path (a box may be open):
    // the reading is taken at once, from what is known then.
    connect(&recorder_.resume(), &logger::RecordingResume::outageBegan, this, [this] { observe(false); });
    connect(&recorder_.resume(), &logger::RecordingResume::outageEnded, this, [this] { observe(false); });
    connect(&recorder_, &logger::LogRecorder::logInterrupted, this,
            [this](const QString& why, const QString& log, const QString& drive) {
                if (!started_)
                    return;
                centre_->interrupted(why.toStdString(), log.toStdString(), drive.toStdString(),
                                     clock_.now().toMSecsSinceEpoch());
                publish();
            });
}

Monitoring::~Monitoring() = default;

void Monitoring::watchSettingsFile()
{
    // The folder tells of the file's coming back after a rename or a removal;
    // the file, of writes in place. A watch is lost with the file it was on.
    const std::filesystem::path file(settingsPath_);
    const QString folder = QString::fromStdString(file.parent_path().string());
    const QString path = QString::fromStdString(settingsPath_);
    if (!folder.isEmpty() && !watcher_->directories().contains(folder) && std::filesystem::is_directory(file.parent_path()))
        watcher_->addPath(folder);
    if (!watcher_->files().contains(path) && std::filesystem::exists(file))
        watcher_->addPath(path);
}

void Monitoring::readSettings()
{
    watchSettingsFile();
    const std::string stamp = stampOf(settingsPath_);
    if (haveSettings_ && stamp == fileStamp_)
        return; // an event of the folder for another file, or one already read
    fileStamp_ = stamp;
    std::vector<std::string> refusals;
    const alarms::AlarmSettings settings = alarms::readAlarmSettings(store_, refusals);
    for (const std::string& line : refusals)
        if (std::find(refusalsSaid_.begin(), refusalsSaid_.end(), line) == refusalsSaid_.end())
            debug::write(line + "\n", debug::Priority::Warning);
    refusalsSaid_ = refusals;
    if (haveSettings_ && settings == centre_->settings())
        return;
    haveSettings_ = true;
    apply(settings);
}

void Monitoring::apply(const alarms::AlarmSettings& settings)
{
    centre_->setSettings(settings);
    watch_.setQuietLevel(settings.silenceLevelDbfs);
    command_->setProgram(settings.command);
    webhook_->setUrl(settings.url);
}

std::uint64_t Monitoring::steadyMs()
{
    // Unsigned differences of the 32-bit counter are right across its wrap,
    // as long as readings are less than 49 days apart (they are a second).
    const std::uint32_t now = clock_.milliseconds();
    if (counterRead_)
        steady_ += static_cast<std::uint32_t>(now - lastCounter_);
    else
        steady_ = now;
    lastCounter_ = now;
    counterRead_ = true;
    return steady_;
}

void Monitoring::start()
{
    // The first reading is the watch's next update: its status now may be
    // one made before the start-up had measured anything.
    started_ = true;
    // A first start makes the settings folder and file only now: they are
    // watched from here on (a file read already says nothing again).
    readSettings();
}

void Monitoring::observe(bool levelMeasured)
{
    if (!started_) {
        publish();
        return;
    }
    const core::LoggerStatus& status = watch_.status();
    alarms::Reading reading;
    reading.monotonicMs = steadyMs();
    reading.unixMs = clock_.now().toMSecsSinceEpoch();
    reading.outage = recorder_.resume().outageReason();
    // In an outage the recorder has found that no log runs, even where the
    // watch has not measured that yet (a path under way holds it back).
    const bool recording = status.recording && reading.outage.empty();
    reading.recording = recording;
    reading.log = recording ? status.currentLog : std::string();
    reading.drive = recording ? status.recordingDrive : std::string();
    reading.levelMeasured = levelMeasured;
    reading.peakDbfs = status.peak;
    reading.quietSeconds = recording ? watch_.quietSeconds() : 0.0;
    reading.framesLost = status.framesLost;
    reading.secondsAvailable = status.secondsAvailable;
    reading.inputOk = recording ? status.inputOk : true;
    centre_->observe(reading);
    publish();
}

void Monitoring::publish()
{
    core::LoggerStatus next = watch_.status();
    next.alarms.clear();
    for (const QString& name : centre_->raised())
        next.alarms.push_back(name.toStdString());
    if (publishedOnce_ && next == published_)
        return;
    published_ = std::move(next);
    publishedOnce_ = true;
    emit statusChanged(published_);
}

} // namespace shell
