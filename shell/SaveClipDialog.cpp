/*
 * Runs a clip's export from checked fields to result line, split between the user-interface thread
 * and one worker. save() reads and checks the fields, then starts a worker that finds the logs,
 * plans the clip and writes it. The two threads share only the atomics cancelled_ and permille_:
 * the worker sets the progress, which a timer copies to the bar, and reads the cancel flag. The
 * outcome returns as a queued call to finish(), which joins the worker before the dialog counts as
 * idle again.
 */
#include "shell/SaveClipDialog.h"

#include "archive/LogFromFile.h"
#include "archive/clip/ClipEngine.h"
#include "archive/clip/ClipTime.h"
#include "library/catalog/LogName.h"
#include "platform/drives/MappedDriveService.h"
#include "platform/settings/IniSettingsStore.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace shell {
namespace {

// Times here are whole microseconds in 64 bits; seconds are multiplied by this and clock
// milliseconds by 1000.
constexpr std::int64_t kMicrosPerSecond = 1'000'000;

std::string secondsText(std::int64_t us)
{
    // The cast makes the division a floating one, so the fraction survives: 2'887'000 gives "2.887
    // s".
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(us) / kMicrosPerSecond);
    return text;
}

std::string rangeText(std::int64_t fromUs, std::int64_t toUs)
{
    return clip::clipTimeText(fromUs, false) + " to " + clip::clipTimeText(toUs, false);
}

std::string gapLine(const clip::ClipGap& gap)
{
    return "gap " + rangeText(gap.fromUs, gap.toUs) + " (" + secondsText(gap.toUs - gap.fromUs) + "): " + gap.why;
}

std::int64_t nowUs()
{
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

// The extension a file of the format has.
QString extensionOf(int format)
{
    // The format is the index in cboFormat, whose items are added as WAV (0) and FLAC (1);
    // anything but 1 counts as WAV.
    return format == 1 ? QStringLiteral(".flac") : QStringLiteral(".wav");
}

} // namespace

ClipSourceFinder programClipSources(std::string settingsPath, std::string driveMapPath, std::string indexPath)
{
    // The function keeps its own copies of the paths and nothing else, so it may be called after
    // this call's arguments are gone, and more than once.
    return [settingsPath = std::move(settingsPath), driveMapPath = std::move(driveMapPath),
            indexPath = std::move(indexPath)](std::int64_t fromUs, std::int64_t toUs) {
        // Objects of the worker's own: the window's store and drive map are the
        // user-interface thread's. Both files are replaced by renames, so a read
        // here sees one whole version of each.
        settings::IniSettingsStore store(settingsPath);
        drives::MappedDriveService drives(driveMapPath, drives::MappedDriveService::Access::ReadOnly);
        archive::ArchiveIndex index(indexPath, archive::ArchiveIndex::Mode::Read);
        // Only the logs near the range are opened, not every log's header.
        return clip::findClipSources(store, drives, &index, fromUs, toUs);
    };
}

std::optional<std::pair<std::int64_t, std::int64_t>> logTimeRange(const std::string& nativePath,
                                                                  archive::ArchiveIndex* index)
{
    // A log with no sample rate falls through to its name, which also keeps the division below
    // from dividing by zero. Multiplying before dividing keeps the part of a second: 72'000 frames
    // at 48'000 a second are 1'500'000 microseconds.
    if (index && index->isOpen())
        if (const auto log = index->logAtPath(nativePath); log && log->samplesPerSec > 0)
            return std::pair{log->firstFrameUs, log->firstFrameUs + log->frames * kMicrosPerSecond / log->samplesPerSec};
    // Else its name, read as the index reads a log it does not know.
    const std::string name = std::filesystem::path(nativePath).filename().string();
    const std::optional<std::int64_t> fromUs = archive::startUsFromName(name);
    if (!fromUs)
        return std::nullopt;
    // The length is widened to 64 bits before the multiplication; 420 seconds become 420'000'000
    // microseconds, and a length of an hour would already pass 32 bits.
    return std::pair{*fromUs, *fromUs + std::int64_t{library::LogName::parse(name).lengthSeconds()} * kMicrosPerSecond};
}

SaveClipDialog::SaveClipDialog(ClipSourceFinder findSources, std::int64_t fromUs, std::int64_t toUs,
                               QWidget* parent)
    : QDialog(parent), txtFrom(new QLineEdit(this)), txtTo(new QLineEdit(this)), cboFormat(new QComboBox(this)),
      txtFile(new QLineEdit(this)), cmdBrowse(new QPushButton(QStringLiteral("..."), this)),
      cmdSave(new QPushButton(QStringLiteral("&Save"), this)),
      cmdCancel(new QPushButton(QStringLiteral("Cancel"), this)), prgClip(new QProgressBar(this)),
      lblResult(new QLabel(this)), findSources_(std::move(findSources)), progressTimer_(new QTimer(this))
{
    setObjectName(QStringLiteral("frmSaveClip"));
    setWindowTitle(QStringLiteral("Save Clip"));
    txtFrom->setObjectName(QStringLiteral("txtFrom"));
    txtTo->setObjectName(QStringLiteral("txtTo"));
    cboFormat->setObjectName(QStringLiteral("cboFormat"));
    txtFile->setObjectName(QStringLiteral("txtFile"));
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    prgClip->setObjectName(QStringLiteral("prgClip"));
    lblResult->setObjectName(QStringLiteral("lblResult"));

    txtFrom->setText(QString::fromStdString(clip::clipTimeText(fromUs, false)));
    txtTo->setText(QString::fromStdString(clip::clipTimeText(toUs, false)));
    txtTo->setToolTip(QStringLiteral("A time, or a length after From such as +7m or +90s"));
    cboFormat->addItems({QStringLiteral("WAV"), QStringLiteral("FLAC")});
    // The start in local time, cut to the second, so that a default name tells which audio it
    // holds: 14:28:00 on 2 January 2027 gives "clip 270102-142800.wav". The extension is that of
    // index 0, the format the box starts with.
    const QString stamp = QDateTime::fromMSecsSinceEpoch(fromUs / 1000).toString(QStringLiteral("yyMMdd-HHmmss"));
    txtFile->setText(QDir::home().filePath(QStringLiteral("clip ") + stamp + extensionOf(0)));
    // In thousandths, the unit the worker stores in permille_.
    prgClip->setRange(0, 1000);
    prgClip->setValue(0);
    lblResult->setWordWrap(true);
    lblResult->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&From:"), txtFrom);
    form->addRow(QStringLiteral("&To:"), txtTo);
    form->addRow(QStringLiteral("F&ormat:"), cboFormat);
    auto* where = new QHBoxLayout;
    where->addWidget(txtFile, 1);
    where->addWidget(cmdBrowse);
    // A row of a layout gets no buddy for its label: the file's own is given,
    // or the label would show its '&' and Alt+I would lead nowhere.
    auto* lblFile = new QLabel(QStringLiteral("F&ile:"), this);
    lblFile->setBuddy(txtFile);
    form->addRow(lblFile, where);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(prgClip);
    layout->addWidget(lblResult);
    layout->addLayout(buttons);
    cmdSave->setDefault(true);
    // Wide enough for a file's whole path in the home folder.
    txtFile->setMinimumWidth(320);

    connect(cmdSave, &QPushButton::clicked, this, &SaveClipDialog::save);
    connect(cmdCancel, &QPushButton::clicked, this, &SaveClipDialog::cancel);
    connect(cmdBrowse, &QPushButton::clicked, this, &SaveClipDialog::browse);
    // Connected after the items were added, so filling the box does not call formatChanged().
    connect(cboFormat, &QComboBox::currentIndexChanged, this, &SaveClipDialog::formatChanged);
    // The bar is polled ten times a second from the atomic, since the worker may not touch a
    // widget itself.
    progressTimer_->setInterval(100);
    connect(progressTimer_, &QTimer::timeout, this, [this] { prgClip->setValue(permille_.load()); });
}

SaveClipDialog::~SaveClipDialog()
{
    // A std::thread destroyed while joinable ends the program, and the worker uses this object's
    // atomics, so it has to be joined before the members go.
    stopWorker();
}

QString SaveClipDialog::resultText() const
{
    return lblResult->text();
}

void SaveClipDialog::showResult(const QString& text)
{
    lblResult->setText(text);
}

void SaveClipDialog::browse()
{
    const bool flac = cboFormat->currentIndex() == 1;
    const QString chosen = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save Clip"), txtFile->text(),
        flac ? QStringLiteral("FLAC files (*.flac)") : QStringLiteral("WAV files (*.wav)"));
    // An empty name means the file dialog was cancelled; the field then keeps what it had.
    if (!chosen.isEmpty())
        txtFile->setText(chosen);
}

void SaveClipDialog::formatChanged()
{
    // The file's extension follows the format while it is one of the two.
    QString file = txtFile->text();
    // With FLAC chosen, "a.WAV" becomes "a.flac", while "a.mp3" or a name without an extension
    // stays as typed.
    for (const QString& extension : {extensionOf(0), extensionOf(1)})
        if (file.endsWith(extension, Qt::CaseInsensitive)) {
            file.chop(extension.size());
            txtFile->setText(file + extensionOf(cboFormat->currentIndex()));
            return;
        }
}

void SaveClipDialog::save()
{
    // Assigning to worker_ while it is joinable would end the program. The disabled button is not
    // enough, as save() can also be called directly.
    if (busy())
        return;
    // One moment serves both fields, so two texts read relative to the present are measured from
    // the same instant.
    const std::int64_t now = nowUs();
    const clip::TimeReading from = clip::readClipTime(txtFrom->text().trimmed().toStdString(), now, false);
    if (!from.ok)
        return showResult(QStringLiteral("Not saved: ") + QString::fromStdString(from.error));
    const std::string toText = txtTo->text().trimmed().toStdString();
    clip::TimeReading to;
    // A leading '+' makes To a length: "+7m" is read as 420'000'000 microseconds and added to the
    // start. From must therefore be read first. After a failed reading the sum is not used,
    // because to.ok is tested next.
    if (!toText.empty() && toText.front() == '+') {
        to = clip::readClipLength(toText);
        to.us += from.us;
    } else {
        to = clip::readClipTime(toText, now, false);
    }
    if (!to.ok)
        return showResult(QStringLiteral("Not saved: ") + QString::fromStdString(to.error));
    if (to.us <= from.us)
        return showResult(QString::fromStdString("Not saved: the end " + clip::clipTimeText(to.us, false) +
                                                 " is not after the start " + clip::clipTimeText(from.us, false) +
                                                 "."));
    // Exactly kMaxClipDays still passes. The product starts in 64 bits because 31 days are
    // 2'678'400'000'000 microseconds.
    if (to.us - from.us > std::int64_t{kMaxClipDays} * 86'400 * kMicrosPerSecond)
        return showResult(QString::fromStdString("Not saved: " + rangeText(from.us, to.us) + " is longer than " +
                                                 std::to_string(kMaxClipDays) + " days."));
    const std::string file = txtFile->text().trimmed().toStdString();
    if (file.empty())
        return showResult(QStringLiteral("Not saved: no file is named."));
    // A bare name such as "clip.wav" has no parent path and goes to the current folder.
    std::filesystem::path folder = std::filesystem::path(file).parent_path();
    if (folder.empty())
        folder = ".";
    // With an error code the test returns false instead of throwing, so an unreachable folder gets
    // the same message as a missing one.
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return showResult(QString::fromStdString("Not saved: there is no folder " + folder.string() + "."));
    // Creating a file in a folder takes permission both to write it and to search it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return showResult(QString::fromStdString("Not saved: the folder " + folder.string() + " cannot be written."));

    clip::ClipTarget target;
    target.format = cboFormat->currentIndex() == 1 ? clip::OutputFormat::Flac : clip::OutputFormat::Wav;
    target.path = file;
    // stopWorker() leaves the flag set after every run, a successful one included. Without this
    // reset, before the thread starts, the next clip would be cancelled at its first progress
    // call.
    cancelled_ = false;
    permille_ = 0;
    prgClip->setValue(0);
    cmdSave->setEnabled(false);
    showResult(QStringLiteral("Saving..."));
    progressTimer_->start();
    // The range, target and finder are copied in, so editing the fields during the run changes
    // nothing. Through `this` the worker touches only the atomics and the queued call at its end.
    worker_ = std::thread([this, find = findSources_, fromUs = from.us, toUs = to.us, target] {
        bool saved = false;
        std::string text;
        // An exception that left the thread's function would end the whole program, the recording
        // with it; here it becomes a result text.
        try {
            // Calling an empty std::function would throw, so a dialog without a finder goes on
            // with no logs. Only the logs are moved out of the sources below; the warnings stay
            // for the end of the text.
            clip::ClipSources sources = find ? find(fromUs, toUs) : clip::ClipSources{};
            const clip::ClipPlan plan = clip::planClip(std::move(sources.logs), fromUs, toUs);
            if (plan.empty()) {
                text = "Not saved: no log covers " + rangeText(fromUs, toUs) + ".";
            } else {
                // Called by the engine as it writes: half done stores 500, and returning false
                // asks it to stop.
                const clip::ClipResult result = clip::writeClip(plan, target, [this](double done) {
                    permille_ = static_cast<int>(done * 1000);
                    return !cancelled_.load();
                });
                // The engine's result decides, not the flag: a Cancel that comes too late to stop
                // the writing is still reported as saved.
                if (result.ok) {
                    saved = true;
                    text = "Saved " + target.path + ": " + rangeText(fromUs, toUs) + " (" +
                           secondsText(toUs - fromUs) + ")";
                    if (result.gaps.empty())
                        text += ".";
                    else
                        text += ", with " + std::to_string(result.gaps.size()) +
                                (result.gaps.size() == 1 ? " gap" : " gaps") + " of silence:";
                    for (const clip::ClipGap& gap : result.gaps)
                        text += "\n" + gapLine(gap);
                } else {
                    text = cancelled_ ? std::string("Not saved: cancelled.") : "Not saved: " + result.error;
                }
            }
            for (const std::string& warning : sources.warnings)
                text += "\n" + warning;
        } catch (const std::exception& failure) {
            text = std::string("Not saved: ") + failure.what();
        }
        // Queued, because finish() changes widgets and joins this very thread, which a direct call
        // would make join itself. Qt drops the call if the dialog is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, saved, text] { finish(saved, QString::fromStdString(text)); }, Qt::QueuedConnection);
    });
}

void SaveClipDialog::finish(bool saved, const QString& text)
{
    // Joined first, so busy() is false when clipFinished goes out and a receiver may start another
    // clip. The wait is short, as posting this call was the worker's last step. The flag it sets
    // no longer matters: the text is already made.
    stopWorker();
    progressTimer_->stop();
    // Set outright, since the timer's last tick may have come before the writing ended.
    prgClip->setValue(saved ? 1000 : 0);
    cmdSave->setEnabled(true);
    showResult(text);
    emit clipFinished(saved, text);
}

void SaveClipDialog::cancel()
{
    // Only asks and returns at once. The dialog stays open, and finish() reports the outcome when
    // the worker has stopped.
    if (busy())
        cancelled_ = true;
    else
        reject();
}

void SaveClipDialog::reject()
{
    // Unlike cancel(), this blocks until the worker has ended. Escape arrives here too, through
    // QDialog.
    stopWorker();
    QDialog::reject();
}

void SaveClipDialog::stopWorker()
{
    if (!worker_.joinable())
        return;
    // Set before the join, or the join would wait for the whole clip to be written.
    cancelled_ = true;
    worker_.join();
}

} // namespace shell
