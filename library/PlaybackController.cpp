#include "library/PlaybackController.h"

#include "core/Formatting.h"
#include "core/RunStep.h"
#include "library/catalog/LogName.h"
#include "library/MciPlayer.h"
#include "library/PlaybackList.h"
#include "logger/Availability.h"
#include "logger/DriveInventory.h"
#include "ui/MessageBox.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace library {

PlaybackController::PlaybackController(logger::LoggerContext& ctx, Widgets widgets, std::function<bool()> panelHidden,
                                       QObject* parent)
    : QObject(parent), ctx_(ctx), w_(widgets), panelHidden_(std::move(panelHidden))
{
    connect(&w_.player, &MciPlayer::statusUpdate, this, &PlaybackController::statusUpdate);
    connect(&w_.player, &MciPlayer::done, this, &PlaybackController::playDone);
    connect(&w_.player, &MciPlayer::buttonClicked, this, [this](int) { playerButton(); });
    connect(&w_.slider, &QSlider::sliderPressed, this, &PlaybackController::sliderPressed);
    connect(&w_.slider, &QSlider::sliderMoved, this, &PlaybackController::sliderMoved);
    connect(&w_.slider, &QSlider::sliderReleased, this, &PlaybackController::sliderReleased);
    w_.list.installEventFilter(this);
    listViewport_ = w_.list.viewport();
    listViewport_->installEventFilter(this);
}

int PlaybackController::loadedLineIndex() const
{
    bool ok = false;
    const int index = w_.player.tag().toInt(&ok);
    return ok ? index : -1;
}

int PlaybackController::wholeSeconds(int ms)
{
    return static_cast<int>(std::lround(ms / 1000.0));
}

QString PlaybackController::timeAtOffset(int seconds) const
{
    const core::ProgramState& s = ctx_.state;
    const qint64 total = (static_cast<qint64>(s.playStartHour) * 3600 + s.playStartMinute * 60 + s.playStartSecond +
                          seconds) % 86400;
    return core::formatLongTime(QTime(0, 0).addSecs(static_cast<int>(total < 0 ? total + 86400 : total)));
}

void PlaybackController::LoadPlaybackLog(int startPlaying)
{
    PlaybackList& list = w_.list;
    if (list.count() == 0)
        return;
    // The first selected log line is loaded; selected headings before it are
    // deselected on the way.
    int row = -1;
    for (const int selected : list.selectedRows()) {
        list.setCurrentRow(selected, QItemSelectionModel::NoUpdate);
        if (list.text(selected).startsWith('\t')) {
            row = selected;
            break;
        }
        list.setSelected(selected, false); // a selected heading
    }
    if (row < 0) {
        list.setSelected(loadedLineIndex(), true);
        return;
    }
    w_.player.setTag(QString::number(row));

    const int entry = list.itemData(row);
    const bool known = entry >= 0 && entry < static_cast<int>(ctx_.state.logCatalog.size());
    const std::string name = known ? ctx_.state.logCatalog[static_cast<std::size_t>(entry)].name : std::string();
    MciPlayer& player = w_.player;
    player.setFrom(0);
    player.command(QStringLiteral("close"));
    player.setDeviceType(QStringLiteral("waveaudio"));
    if (known) {
        const auto native = ctx_.drives.nativePath(ctx_.state.logCatalog[static_cast<std::size_t>(entry)].path);
        player.setFileName(native ? *native : std::filesystem::path());
    }
    player.setNotify(1);
    player.setWait(false);
    if (!panelHidden_ || !panelHidden_())
        player.command(QStringLiteral("Open"));

    const QString text = list.text(row);
    const int dash = text.indexOf('-');
    w_.lblStart.setText(text.mid(1, dash < 0 ? -1 : dash - 1));
    w_.lblEnd.setText(dash < 0 ? QString() : text.mid(dash + 1));

    // The name read as the list's line was made from it, so that the start and
    // the range agree with the times the line and the labels show. A log that
    // runs past midnight ends the next day: its range is its real length.
    const LogName times = LogName::parse(name);
    ctx_.state.playStartHour = static_cast<std::int16_t>(times.startSecond / 3600);
    ctx_.state.playStartMinute = static_cast<std::int16_t>(times.startSecond / 60 % 60);
    ctx_.state.playStartSecond = static_cast<std::int16_t>(times.startSecond % 60);

    w_.slider.setEnabled(true);
    w_.slider.setMaximum(times.lengthSeconds());
    w_.slider.setMinimum(0);
    w_.slider.setValue(0);

    if (startPlaying == 1)
        player.command(QStringLiteral("play"));
}

void PlaybackController::statusUpdate()
{
    // The label and the slider show the same whole second of the same time:
    // the position while playing, else From.
    MciPlayer& player = w_.player;
    const bool playing = player.mode() == MciPlayer::Playing;
    const int ms = playing ? player.position() : player.from();
    const int second = wholeSeconds(ms);
    if (playing || !w_.lblStart.text().isEmpty())
        w_.lblCurrent.setText(timeAtOffset(second));
    w_.slider.setValue(second);
    if (playing)
        player.setFrom(ms);
}

void PlaybackController::playDone(int notifyCode)
{
    // A play stopped or paused goes on from where it was heard, not from the
    // last status event up to an interval before it.
    if (notifyCode == MciPlayer::Aborted && w_.player.mode() != MciPlayer::Playing
        && w_.player.mode() != MciPlayer::NotOpen)
        w_.player.setFrom(w_.player.position());
    if (notifyCode != MciPlayer::Successful)
        return;
    PlaybackList& list = w_.list;
    list.setSelected(loadedLineIndex(), false);
    if (list.currentRow() != list.count() - 1)
        LoadPlaybackLog(1);
    else
        list.setSelected(list.count() - 1, true);
}

void PlaybackController::playerButton()
{
    w_.player.setFrom(0);
    w_.slider.setValue(0);
}

void PlaybackController::sliderPressed()
{
    w_.player.setUpdateInterval(0);
}

void PlaybackController::sliderMoved(int value)
{
    w_.lblCurrent.setText(timeAtOffset(value));
}

void PlaybackController::sliderReleased()
{
    MciPlayer& player = w_.player;
    player.setUpdateInterval(200);
    const bool wasPlaying = player.mode() == MciPlayer::Playing;
    player.command(QStringLiteral("stop"));
    player.setFrom(w_.slider.value() * 1000);
    if (wasPlaying)
        player.command(QStringLiteral("play"));
    player.SetFocus();
}

bool PlaybackController::isDeleteKey(int key, Qt::KeyboardModifiers modifiers)
{
    // The Delete key, and the keypad's decimal key, which is its Del key while
    // Num Lock is on (a period or a comma by the keyboard's layout).
    return key == Qt::Key_Delete ||
           ((key == Qt::Key_Period || key == Qt::Key_Comma) && modifiers.testFlag(Qt::KeypadModifier));
}

void PlaybackController::deleteSelectedLogs()
{
    // The logs chosen are those selected now, known by their files: while the
    // box is open, a stop, a rollover or an auto-delete may rebuild the list
    // and the catalogue, and the selection and the indexes then name others.
    std::vector<std::string> chosen;
    PlaybackList& list = w_.list;
    for (const int row : list.selectedRows()) {
        const int entry = list.itemData(row);
        if (entry >= 0 && entry < static_cast<int>(ctx_.state.logCatalog.size()))
            chosen.push_back(ctx_.state.logCatalog[static_cast<std::size_t>(entry)].path);
    }
    const ui::MessageResult answer = ui::showMessageBox(
        {QStringLiteral("Confirm Log Delete"),
         QStringLiteral("Are you sure you want to permanently delete the selected audio logs?"),
         ui::MessageIcon::Question, ui::MessageButtons::YesNo});
    if (answer != ui::MessageResult::Yes)
        return;
    w_.player.command(QStringLiteral("Close"));
    ctx_.state.deletingLogs = 1;
    // A chosen log whose file has gone meanwhile fails to delete, and nothing
    // else is deleted in its place.
    for (const std::string& path : chosen) {
        const auto native = ctx_.drives.nativePath(path); // while the drive map still finds it
        if (ctx_.drives.deleteFile(path) && ctx_.archive && native)
            core::runStep("Delete",
                          [&] { ctx_.archive->logDeleted(native->string(), true, "deleted by the operator"); });
    }
    // The refresh lists again any file that could not be deleted.
    if (list.RefreshPlaybackList())
        LoadPlaybackLog(0);
    ctx_.yieldNow();
    core::runStep("Delete", [&] { logger::RefreshDriveSpace(ctx_); });
    ctx_.yieldNow();
    emit logsDeleted();
    ctx_.state.deletingLogs = 0;
}

void PlaybackController::listMouseUp()
{
    if (ctx_.state.deletingLogs == 1)
        return;
    if (w_.list.text(w_.list.currentRow()).startsWith('\t'))
        LoadPlaybackLog(0);
    else
        w_.player.command(QStringLiteral("close"));
}

bool PlaybackController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &w_.list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isDeleteKey(key->key(), key->modifiers())) {
            deleteSelectedLogs();
            return true;
        }
    }
    // The viewport as it was when the filter was installed: asking the list for
    // it here would reach into a list that is being destroyed, whose viewport
    // still sends events on its way out.
    if (watched == listViewport_ && event->type() == QEvent::MouseButtonRelease) {
        // The list's own handling (selection, current line) comes first: ours
        // runs once the release has been delivered.
        QTimer::singleShot(0, this, &PlaybackController::listMouseUp);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace library
