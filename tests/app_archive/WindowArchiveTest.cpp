// The window keeps the archive index and saves clips, as the program wires it
// (shell::ArchiveKeeper over a real archive::IndexWriter and SQLite file): a
// log recorded and stopped is in the index with its first frame's device time
// and its start and finish; File > Save Clip... is prefilled with the log's
// range and writes exactly the log's frames, a range past its end names the
// gap; the operator's Delete, an alarm change and audio lost are events of the
// index.
// What the dialog can tell at once is wrong is refused in words, with nothing
// looked for or written.

#include "archive/ArchiveIndex.h"
#include "archive/IndexWriter.h"
#include "archive/clip/ClipTime.h"
#include "core/LoggerStatus.h"
#include "library/PlaybackController.h"
#include "logger/LogEventLines.h"
#include "logger/RecordPanel.h"
#include "logger/StatusWatch.h"
#include "shell/ArchiveKeeper.h"
#include "shell/SaveClipDialog.h"
#include "tests/support/program/AppFixture.h"
#include "ui/MessageBox.h"

#include <QAction>
#include <QDir>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

namespace {

std::vector<std::int16_t> samplesOf(const std::string& path, SF_INFO& info)
{
    info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

class WindowArchive : public AppFixture {
protected:
    void TearDown() override { ui::setMessageBoxPresenter(previous_); }

    // The dialog's Save, until its clip is written or has failed.
    QString saveClip(shell::SaveClipDialog& dialog, bool& saved)
    {
        QString result;
        bool done = false;
        const auto connection = QObject::connect(&dialog, &shell::SaveClipDialog::clipFinished,
                                                 [&](bool ok, const QString& text) {
                                                     saved = ok;
                                                     result = text;
                                                     done = true;
                                                 });
        dialog.cmdSave->click();
        EXPECT_TRUE(runUntil([&] { return done; }, 30000)) << dialog.resultText().toStdString();
        QObject::disconnect(connection);
        return result;
    }

    ui::MessageBoxPresenter previous_;
};

TEST_F(WindowArchive, aStoppedLogIsIndexedSavedAsAClipWithItsGapNamedAndItsDeletionIsAnEvent)
{
    if (!haveSoundServer())
        GTEST_SKIP() << "no private sound server: run the tests through scripts/test.sh";
    store_->saveSetting("RecordProperties", "Samples", "3"); // 44100 Hz
    store_->saveSetting("RecordProperties", "Bits", "1");    // 16 bits
    store_->saveSetting("RecordProperties", "Channels", "1"); // stereo
    const std::string db = path("data/veldoran/archive.db");
    archive::IndexWriter writer(db);
    shell::ArchiveKeeper keeper(writer, *drives_, clk::systemClock());
    auto window = makeWindow();
    window->setArchiveEvents(&keeper);
    window->setClipSources(shell::programClipSources(store_->path(), drives_->mapPath(), db));
    window->load();
    window->recordPanel().btnStart->click();
    ASSERT_TRUE(window->captureControl().recording());
    runFor(2500);
    window->recordPanel().btnStop->click();
    ASSERT_EQ(logNames().size(), 1u);
    const std::string log = logFolder() + "/" + logNames()[0];
    const auto frames = logger::framesInLog(log);
    ASSERT_TRUE(frames && *frames > 44100u);

    writer.waitUntilIdle();
    std::optional<archive::IndexedLog> row;
    {
        archive::ArchiveIndex index(db, archive::ArchiveIndex::Mode::Read);
        ASSERT_TRUE(index.isOpen()) << index.problem();
        row = index.logAtPath(log);
    }
    ASSERT_TRUE(row) << "the stopped log is not in the index";
    EXPECT_EQ(row->ending, archive::LogEnding::Stop);
    EXPECT_EQ(row->precision, archive::TimePrecision::Device);
    EXPECT_EQ(row->frames, static_cast<std::int64_t>(*frames));
    EXPECT_EQ(row->drive, "C:");

    // Save Clip..., prefilled with the log's range from the index.
    QAction* item = window->findChild<QAction*>(QStringLiteral("mnuSaveClip"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("Save Clip..."));
    item->trigger();
    shell::SaveClipDialog* dialog = window->saveClipDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->txtFrom->text().toStdString(), clip::clipTimeText(row->firstFrameUs, false));
    // The fields show milliseconds: the clip is asked for from the first
    // frame's millisecond on, to its last's.
    dialog->txtFrom->setText(QString::fromStdString(clip::clipTimeText(row->firstFrameUs + 999, false)));
    const std::int64_t endUs = row->firstFrameUs + row->frames * 1'000'000 / 44100;
    dialog->txtTo->setText(QString::fromStdString(clip::clipTimeText(endUs, false)));
    dialog->txtFile->setText(QString::fromStdString(path("clip.wav")));
    bool saved = false;
    QString result = saveClip(*dialog, saved);
    EXPECT_TRUE(saved) << result.toStdString();
    EXPECT_TRUE(result.startsWith(QString::fromStdString("Saved " + path("clip.wav") + ": "))) << result.toStdString();
    EXPECT_FALSE(result.contains(QStringLiteral("gap"))) << result.toStdString();
    SF_INFO logInfo, clipInfo;
    const std::vector<std::int16_t> logAudio = samplesOf(log, logInfo);
    const std::vector<std::int16_t> clipAudio = samplesOf(path("clip.wav"), clipInfo);
    EXPECT_EQ(clipInfo.samplerate, 44100);
    EXPECT_EQ(clipInfo.channels, 2);
    // At most the two frames that the milliseconds leave out at either end.
    EXPECT_GE(clipInfo.frames, logInfo.frames - 90);
    EXPECT_LE(clipInfo.frames, logInfo.frames);
    ASSERT_FALSE(clipAudio.empty());
    const auto at = std::search(logAudio.begin(), logAudio.begin() + 200, clipAudio.begin(), clipAudio.begin() + 64);
    ASSERT_NE(at, logAudio.begin() + 200) << "the clip does not begin with the log's audio";
    EXPECT_TRUE(std::equal(clipAudio.begin(), clipAudio.end(), at)) << "the clip is not the log's audio";

    // Two seconds past the log's end: silence, named as a gap.
    dialog->txtTo->setText(QString::fromStdString(clip::clipTimeText(endUs + 2'000'000, false)));
    dialog->cboFormat->setCurrentIndex(1);
    EXPECT_EQ(dialog->txtFile->text().toStdString(), path("clip.flac"));
    result = saveClip(*dialog, saved);
    EXPECT_TRUE(saved) << result.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("with 1 gap of silence:\ngap "))) << result.toStdString();
    // From the log's end to To, which the field gives to the millisecond.
    const QString gap = result.section(QLatin1Char('\n'), 1);
    EXPECT_TRUE(gap.endsWith(QString::fromStdString(" to " + clip::clipTimeText(endUs + 2'000'000, false) +
                                                    " (2.000 s): no log")) ||
                gap.endsWith(QString::fromStdString(" to " + clip::clipTimeText(endUs + 2'000'000, false) +
                                                    " (1.999 s): no log")))
        << result.toStdString();
    samplesOf(path("clip.flac"), clipInfo);
    EXPECT_NEAR(static_cast<double>(clipInfo.frames), static_cast<double>(logInfo.frames + 2 * 44100), 90.0);
    dialog->close();

    // The operator's Delete, and an alarm as the alarm centre tells its channels.
    previous_ = ui::setMessageBoxPresenter([](const ui::MessageBoxRequest&) { return ui::MessageResult::Yes; });
    window->playback().deleteSelectedLogs();
    EXPECT_TRUE(logNames().empty());
    alarms::AlarmChange change;
    change.kind = alarms::AlarmKind::Silence;
    change.text = "the input has stayed at or below -60.0 dBFS for 30 s";
    change.unixMs = 1'798'900'000'000;
    keeper.alarmChannel()->deliver(change);
    writer.waitUntilIdle();
    archive::ArchiveIndex index(db, archive::ArchiveIndex::Mode::Read);
    std::vector<std::string> kinds;
    std::vector<std::string> alarmDetails;
    for (const archive::ArchiveEvent& event : index.eventsBetween(0, std::numeric_limits<std::int64_t>::max())) {
        if (event.log == log || event.log == row->nativePath || event.logId == row->id)
            kinds.push_back(event.kind);
        if (event.kind == "alarm-raised" && event.timeUs == change.unixMs * 1000)
            alarmDetails.push_back(event.detail);
    }
    ASSERT_EQ(alarmDetails.size(), 1u);
    EXPECT_NE(alarmDetails[0].find("silence"), std::string::npos) << alarmDetails[0];
    EXPECT_NE(alarmDetails[0].find(change.text), std::string::npos) << alarmDetails[0];
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "log-started"), kinds.end());
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "log-finished"), kinds.end());
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "deleted-by-operator"), kinds.end());
    EXPECT_FALSE(index.logAtPath(log)) << "a deleted log is still present in the index";
}

// Frames lost, as the status shows them (the watch's change: a device cannot
// be made to lose audio on demand), are one event per rise with the frames
// lost since the last and the log recorded; a count that starts again (a new
// capture) is no loss.
TEST_F(WindowArchive, eachRiseOfTheFramesLostIsAnEventWithItsFramesAndTheLog)
{
    const std::string db = path("data/veldoran/archive.db");
    archive::IndexWriter writer(db);
    shell::ArchiveKeeper keeper(writer, *drives_, clk::systemClock());
    auto window = makeWindow();
    window->setArchiveEvents(&keeper);
    keeper.watchStatus(window->statusWatch());
    window->load();
    core::LoggerStatus status = window->statusWatch().status();
    status.currentLog = logFolder() + "/270102143000 .wav";
    status.recordingDrive = "C:";
    for (const std::uint64_t lost : {441u, 541u, 0u, 20u}) {
        status.framesLost = lost;
        emit window->statusWatch().changed(status);
    }
    writer.waitUntilIdle();
    archive::ArchiveIndex index(db, archive::ArchiveIndex::Mode::Read);
    ASSERT_TRUE(index.isOpen()) << index.problem();
    std::vector<std::int64_t> frames;
    for (const archive::ArchiveEvent& event : index.eventsBetween(0, std::numeric_limits<std::int64_t>::max()))
        if (event.kind == "audio-lost") {
            frames.push_back(event.frames);
            EXPECT_EQ(event.log, status.currentLog);
            EXPECT_EQ(event.drive, "C:");
        }
    EXPECT_EQ(frames, (std::vector<std::int64_t>{441, 100, 20}));
}

struct Refused {
    const char* name;
    const char* from;
    const char* to;
    const char* file; // in the test's folder; "" for none
    const char* says; // how the result line begins
};

void PrintTo(const Refused& c, std::ostream* os)
{
    *os << c.name;
}

class SaveClipRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(SaveClipRefuses, withAReasonAndNothingLookedForOrWritten)
{
    const Refused& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    bool looked = false;
    shell::SaveClipDialog dialog([&](std::int64_t, std::int64_t) {
        looked = true;
        return clip::ClipSources{};
    }, 0, 0);
    dialog.txtFrom->setText(QString::fromUtf8(c.from));
    dialog.txtTo->setText(QString::fromUtf8(c.to));
    dialog.txtFile->setText(*c.file ? dir.filePath(QString::fromUtf8(c.file)) : QString());
    dialog.cmdSave->click();
    EXPECT_FALSE(dialog.busy());
    EXPECT_TRUE(dialog.resultText().startsWith(QString::fromUtf8(c.says))) << dialog.resultText().toStdString();
    testsupport::runFor(50);
    EXPECT_FALSE(looked);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveClipRefuses,
    ::testing::Values(
        Refused{"aTimeThatDoesNotRead", "yesterday at noon", "+7m", "clip.wav", "Not saved: "},
        Refused{"aLengthThatDoesNotRead", "2027-01-02 14:28", "+7 minutes", "clip.wav", "Not saved: "},
        Refused{"anEndBeforeTheStart", "2027-01-02 14:28", "2027-01-02 14:20", "clip.wav",
                "Not saved: the end 2027-01-02 14:20:00.000 is not after the start 2027-01-02 14:28:00.000."},
        Refused{"aRangeOfNothing", "2027-01-02 14:28", "2027-01-02 14:28", "clip.wav",
                "Not saved: the end 2027-01-02 14:28:00.000 is not after the start"},
        Refused{"tenYears", "2017-01-02 14:28", "2027-01-02 14:28", "clip.wav",
                "Not saved: 2017-01-02 14:28:00.000 to 2027-01-02 14:28:00.000 is longer than 31 days."},
        Refused{"noFile", "2027-01-02 14:28", "+7m", "", "Not saved: no file is named."},
        Refused{"aFolderThatIsNotThere", "2027-01-02 14:28", "+7m", "gone/clip.wav", "Not saved: there is no folder "}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

} // namespace
