/*
 * Lets the operator pick the recording format and shows what it costs in space and time. A change
 * in a list leads to SetStats, which saves the positions, has the settings loaded into the capture
 * control and works out the estimates from the control's byte rate. The owner's `loading` flag
 * decides whether that run may save.
 */
#include "options/RecordingTab.h"

#include "core/RunStep.h"
#include "logger/Availability.h"
#include "logger/Settings.h"
#include "logger/SettingsWriter.h"
#include "options/Estimates.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

namespace options {
namespace {

constexpr std::uint32_t kEstimateGround = 0x00C0FFFF; // light yellow

} // namespace

// `loading` is kept as a reference, so each SetStats sees its current value; the owner's flag must
// outlive the tab. The lists are connected last, once all the controls that SetStats writes to
// exist.
RecordingTab::RecordingTab(QWidget* page, const TabPlacer& at, logger::LoggerContext& ctx, const bool& loading)
    : QObject(page), ctx_(ctx), loading_(loading)
{
    caption(page, "Label1", QStringLiteral("Sample Rate"), at(720, 960, 915, 225), Qt::AlignRight);
    // The position is saved, not the text: 22050 is stored as 2. Reordering or inserting entries
    // would change the meaning of settings already stored.
    Samples = dropDownList(page, "Samples", {"8000", "11025", "22050", "44100"}, at(780, 1200, 855, 315));
    caption(page, "Label2", QStringLiteral("Bits Per Sample"), at(540, 1620, 1110, 195), Qt::AlignRight);
    Bits = dropDownList(page, "Bits", {"8", "16"}, at(810, 1860, 855, 315));
    caption(page, "Label3", QStringLiteral("Channels"), at(990, 2250, 660, 195), Qt::AlignRight);
    Channels = dropDownList(page, "Channels", {"1", "2"}, at(810, 2490, 855, 315));

    caption(page, "Label4", QStringLiteral("Space Usage"), at(1860, 960, 975, 195));
    BPH = boxLabel(page, "BPH", at(1860, 1200, 3345, 315), kEstimateGround);
    caption(page, "Label5", QStringLiteral("Recording Time (hh:mm:ss)"), at(1860, 1620, 1920, 195));
    TA = boxLabel(page, "TA", at(1860, 1860, 3345, 315), kEstimateGround);
    caption(page, "Label7", QStringLiteral("Audio Quality (fair to excelllent)"), at(1860, 2250, 2160, 195));
    Quality = boxLabel(page, "Quality", at(1860, 2490, 3345, 315), kEstimateGround);

    chkAudioClick = new QCheckBox(QStringLiteral("Enable audible ticks when recording."), page);
    chkAudioClick->setObjectName(QStringLiteral("chkAudioClick"));
    chkAudioClick->setGeometry(at(810, 3090, 4305, 285));
    fitText(chkAudioClick);

    // A change of any list, by the operator or by the program, recomputes.
    for (QComboBox* list : {Samples, Bits, Channels})
        connect(list, &QComboBox::currentIndexChanged, this, [this] { SetStats(); });
}

void RecordingTab::SetStats()
{
    const char* const where = "SetStats";
    settings::SettingsStore& store = ctx_.store;
    if (!loading_) {
        core::runStep(where, [&] { saveNumber(store, logger::NumberSetting::Samples, Samples->currentIndex()); });
        core::runStep(where, [&] { saveNumber(store, logger::NumberSetting::Bits, Bits->currentIndex()); });
        core::runStep(where, [&] { saveNumber(store, logger::NumberSetting::Channels, Channels->currentIndex()); });
    }
    // Must come after the saves and before the byte rate, which is read from the control that this
    // call sets up.
    core::runStep(where, [&] { logger::LoadSettings(ctx_); });

    // Stays 0 if the rate can't be had; the space caption then reads " .00 Megabytes per hour".
    std::int32_t bytesPerSecond = 0;
    core::runStep(where, [&] {
        bytesPerSecond = logger::BytesPerSecond(ctx_.control);
        // A running log keeps the format it is recorded in.
        if (!logger::LogRunning(ctx_.control))
            ctx_.state.currentBytesPerSecond = bytesPerSecond;
    });
    core::runStep(where, [&] { BPH->setText(spaceUsageText(bytesPerSecond)); });
    core::runStep(where, [&] {
        TA->setText(recordingTimeText(logger::FormatTimeAvailableAt(ctx_.state, bytesPerSecond, 0)));
    });
    // Positions 0 to 3 and 0 to 1 add up to 0 to 4: 44100 at 16 bits gives 3 + 1 = 4, "Excellent".
    // A negative sum leaves the old text.
    core::runStep(where, [&] {
        if (const auto rating = qualityCaption(Samples->currentIndex() + Bits->currentIndex()))
            Quality->setText(*rating);
    });
}

} // namespace options
