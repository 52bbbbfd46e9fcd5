#pragma once
// What the alarms' webhook posts for one change: a JSON object, UTF-8,
//
//   {"sequence":3,"run":"5f0c…","host":"studio-2","alarm":"silence","state":"raised",
//    "text":"the input has stayed at or below -60.0 dBFS for 30 s","time":"2027-01-02T14:30:05.123Z",
//    "log":"/srv/logs/Veldoran Log Data/270102143000 .wav","drive":"D:",
//    "figures":{"peak_dbfs":-72.1,"silent_seconds":31,"frames_lost":0,"seconds_available":98765}}
//
// (members in the order JSON writers choose; a reader takes them by name).
// "sequence" numbers the changes of one run of the program from 1, and "run"
// is the same random id for every change of that run and another one for the
// next run: together they name a change once, so that a receiver can drop one
// it is sent a second time (after its acknowledgement was lost). "time" is
// when the change happened, in UTC with milliseconds. A figure that is no
// number (an infinite level) is null.

#include "alarms/Alarm.h"

#include <QByteArray>

#include <string>

namespace alarms {

// The id of this run of the program: 32 hexadecimal digits, random, made the
// first time it is asked for, then the same while the process lives.
const std::string& runId();

// The body for `change`, with this run's id and this machine's host name.
QByteArray webhookBody(const AlarmChange& change);

} // namespace alarms
