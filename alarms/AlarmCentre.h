#pragma once
// The alarms of the running logger: the rules (AlarmRules.h) fed with the
// logger's readings, and every change they make told, in order, to the system
// log and to each channel given (a command, a webhook).
//
// The system log: one line per change on the debug channel, with the journal
// fields VELDORAN_ALARM (the name), VELDORAN_STATE (raised or cleared),
// VELDORAN_LOG, VELDORAN_DRIVE and one VELDORAN_<FIGURE> per figure; at error
// priority when `stopped` is raised, warning when another is, notice when one
// is cleared:
//
//   Alarm silence raised: the input has stayed at or below -60.0 dBFS for 30 s (log /srv/logs/Veldoran Log Data/270102143000 .wav, drive D:)
//   Alarm silence cleared: the input rose above -60.0 dBFS after 42 s (log ..., drive D:)
//
// Lives on the user-interface thread, and so do its channels' deliver().

#include "alarms/Alarm.h"
#include "alarms/AlarmRules.h"
#include "alarms/AlarmSettings.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

namespace alarms {

class AlarmCentre : public QObject {
    Q_OBJECT
public:
    explicit AlarmCentre(QObject* parent = nullptr);
    ~AlarmCentre() override;

    // The channels besides the system log, told of each change in the order
    // added. The centre owns them.
    void addChannel(std::unique_ptr<AlarmChannel> channel);

    void setSettings(const AlarmSettings& settings);
    const AlarmSettings& settings() const { return rules_.settings(); }

    void observe(const Reading& reading);
    void interrupted(const std::string& why, const std::string& log, const std::string& drive,
                     std::int64_t unixMs);

    // The names of the alarms raised now, in the order they were raised.
    QStringList raised() const;

    // The system log's line of a change, without its line feed.
    static std::string lineOf(const AlarmChange& change);

signals:
    // After each change, with the alarms raised then.
    void alarmsChanged(const QStringList& raised);
    // Each change, after the system log and the channels have been told.
    void changed(const alarms::AlarmChange& change);

private:
    void tell(const std::vector<AlarmChange>& changes);

    AlarmRules rules_;
    std::vector<std::unique_ptr<AlarmChannel>> channels_;
    // The alarms raised as of the change told last.
    QStringList raised_;
};

} // namespace alarms
