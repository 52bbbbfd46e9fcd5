/*
 * Builds the options dialog, loads the stored settings into its six tabs and writes the remaining
 * ones back when it closes. The constructor runs build and then load, and done runs unload.
 * Format, drive and limit controls live in tab objects that share the logger context; this class
 * connects them, so that a changed drive selection redraws the graph, the chart and the estimates.
 * `loading_` is true from load until the first paint and keeps the selections made by the program
 * from being saved.
 */
#include "options/Setup.h"

#include "core/Formatting.h"
#include "core/RunStep.h"
#include "core/SettingsKeys.h"
#include "logger/Settings.h"
#include "logger/SettingsWriter.h"
#include "options/DriveSelectionTab.h"
#include "options/DrivesTab.h"
#include "options/LimitsTabs.h"
#include "options/RecordingTab.h"
#include "options/ReversedScrollBar.h"
#include "options/SetupControls.h"
#include "options/TriggersTab.h"
#include "ui/MakerLogo.h"
#include "ui/UiUnits.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

namespace options {
namespace {

constexpr int kWidthTwips = 6375, kHeightTwips = 4710;
constexpr std::uint32_t kShadow = 0x00404040; // dark grey

// The tab control, which tells where its pages start: the controls of a tab
// are designed relative to the tab control, strip included.
class TabControl : public QTabWidget {
public:
    explicit TabControl(QWidget* parent) : QTabWidget(parent) {}

    // All six tabs in one row across the control: when the captions are too
    // wide in the dialog's font (a stand-in wider than the design's), the
    // strip's font steps down a little, and as a last resort the margins
    // around the captions shrink; the captions themselves are never cut.
    void fitTabs()
    {
        QFont font = tabBar()->font();
        // Stops as soon as the strip fits or the font is down to 7 points.
        while (tabBar()->sizeHint().width() > width() && font.pointSizeF() > 7.0) {
            font.setPointSizeF(font.pointSizeF() - 0.25);
            tabBar()->setFont(font);
        }
        if (count() == 0 || tabBar()->sizeHint().width() <= width())
            return;
        int captions = 0;
        for (int i = 0; i < count(); ++i)
            captions += tabBar()->fontMetrics().horizontalAdvance(tabText(i));
        // Shares the room left by the captions among the tabs and their two sides, less 2 pixels:
        // width 411 with captions of 351 and 6 tabs gives 60 / 6 / 2 - 2 = 3. At least 1 is kept.
        const int padding = std::max(1, (width() - captions) / count() / 2 - 2);
        tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { padding-left: %1px; padding-right: %1px; }")
                                    .arg(padding));
    }

    // Asks the style for the contents rectangle. The option is filled by a protected method of
    // QTabWidget, which is why this lives in a subclass.
    QPoint pageOrigin()
    {
        QStyleOptionTabWidgetFrame option;
        initStyleOption(&option);
        return style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this).topLeft();
    }
};

// The top-left corner that centres the dialog: (screen - window) / 2 in twips,
// rounded to whole twips.
QPoint centredCorner(double dpi)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {0, 0};
    const QRect area = screen->geometry();
    // A twip is 1/1440 inch, so a pixel is 15 twips at 96 dpi.
    const double twipsPerPixel = 1440.0 / dpi;
    const auto centred = [](double screenTwips, int windowTwips) {
        // A screen of 1920 pixels at 96 dpi is 28800 twips wide: (28800 - 6375) / 2 = 11212.5,
        // which rounds to the even 11212.
        return static_cast<int>(core::roundHalfEven((screenTwips - windowTwips) / 2.0));
    };
    return area.topLeft() + QPoint(ui::twipsToPixels(centred(area.width() * twipsPerPixel, kWidthTwips), dpi),
                                   ui::twipsToPixels(centred(area.height() * twipsPerPixel, kHeightTwips), dpi));
}

// A check box's state from a stored 0 or 1; any other value is not taken.
void setChecked(QCheckBox* box, std::int16_t value)
{
    if (value == 0 || value == 1)
        box->setChecked(value == 1);
}

} // namespace

// build comes first, since load writes straight into the controls and tab objects it creates.
Setup::Setup(logger::LoggerContext& ctx, std::function<void()> applyDisplayOption, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      ctx_(ctx), applyDisplayOption_(std::move(applyDisplayOption))
{
    build();
    load();
}

Setup::~Setup() = default;

void Setup::build()
{
    const double dpi = ui::screenDpi();
    setObjectName(QStringLiteral("Setup"));
    setWindowTitle(QStringLiteral("VELDORAN Options"));
    setModal(true);
    setFont(sansSerif(8.25));
    setFixedSize(ui::twipsToPixels(kWidthTwips, dpi), ui::twipsToPixels(kHeightTwips, dpi));

    auto* tabs = new TabControl(this);
    SSTab1 = tabs;
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    SSTab1->setGeometry(ui::twipsRect(120, 60, 6165, 3765, dpi));
    SSTab1->setUsesScrollButtons(false);
    std::array<QWidget*, 6> pages{};
    const char* const captions[] = {"Recording", "Drives", "Drive Selection", "Triggers", "Time Limits", "Size Limits"};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        pages[i] = new QWidget;
        SSTab1->addTab(pages[i], QString::fromLatin1(captions[i]));
    }
    // Must come before pageOrigin: a smaller tab font can change the height of the strip and with
    // it the place where the pages start, from which the placer measures.
    tabs->fitTabs();
    const TabPlacer at(tabs->pageOrigin(), dpi);
    recording_ = new RecordingTab(pages[Recording], at, ctx_, loading_);
    drives_ = new DrivesTab(pages[Drives], at, ctx_);
    driveSelection_ = new DriveSelectionTab(pages[DriveSelection], at, ctx_);
    triggers_ = new TriggersTab(pages[Triggers], at, ctx_, loading_);
    timeLimits_ = new TimeLimitsTab(pages[TimeLimits], at);
    sizeLimits_ = new SizeLimitsTab(pages[SizeLimits], at);
    SSTab1->setCurrentIndex(Recording);

    // Makes the three buttons exclusive. The loop index matches the stored display option, 0 to 2,
    // which load and unload use as an index into `optDisplay`.
    auto* group = new QButtonGroup(this);
    const char* const displays[] = {"Show Record screen", "Show Playback screen", "Show Both"};
    const int widths[] = {2475, 2445, 2235};
    for (int i = 0; i < 3; ++i) {
        optDisplay[i] = new QRadioButton(QString::fromLatin1(displays[i]), this);
        optDisplay[i]->setObjectName(QStringLiteral("optDisplay%1").arg(i));
        optDisplay[i]->setGeometry(ui::twipsRect(2280, 3900 + 240 * i, widths[i], 255, dpi));
        group->addButton(optDisplay[i], i);
    }

    Done = new QPushButton(QStringLiteral("Done"), this);
    Done->setObjectName(QStringLiteral("Done0"));
    Done->setGeometry(ui::twipsRect(4950, 4050, 1185, 300, dpi));
    Done->setAutoDefault(false);
    // accept ends in done, so this button saves the settings by the same path as closing the
    // window.
    connect(Done, &QPushButton::clicked, this, &QDialog::accept);

    Shape1 = new QWidget(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(ui::twipsRect(180, 4110, 1875, 465, dpi));
    setGround(Shape1, kShadow);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(ui::twipsRect(120, 4050, 1875, 465, dpi));
    const QScreen* screen = QGuiApplication::primaryScreen();
    Image1->setPixmap(ui::makerLogoPixmap(Image1->size(), screen ? screen->devicePixelRatio() : 1.0));
    Image1->raise(); // over its shadow

    // The graph can come first because the tab has refreshed the space table before it signals;
    // BuildChart refreshes it once more.
    connect(driveSelection_, &DriveSelectionTab::selectionChanged, this, [this] {
        BuildGraph();
        BuildChart();
        SetStats();
    });
}

void Setup::load()
{
    const char* const where = "Load";
    core::ProgramState& state = ctx_.state;
    core::runStep(where, [&] { move(centredCorner(ui::screenDpi())); });
    // Set before the lists are touched: selecting the stored sample rate runs SetStats at once,
    // which would otherwise save the positions of the other two lists before they are loaded and
    // overwrite their settings.
    loading_ = true;

    const std::pair<QComboBox*, const char*> formats[] = {{recording_->Samples, core::keys::kSamples},
                                                          {recording_->Bits, core::keys::kBits},
                                                          {recording_->Channels, core::keys::kChannels}};
    for (const auto& [list, key] : formats)
        core::runStep(where, [&] {
            const std::string text = ctx_.store.getSetting(core::keys::kRecordProperties, key);
            // No stored text keeps the present entry, and text that gives no index becomes -1. An
            // index beyond the list, such as 7 of 4 entries, is passed over too.
            const int index = text.empty() ? list->currentIndex() : logger::settingListIndex(text).value_or(-1);
            if (index >= 0 && index < list->count())
                list->setCurrentIndex(index);
            // Leaves no list without a selection, as SetStats saves the current position.
            if (list->currentIndex() < 0)
                list->setCurrentIndex(0);
        });

    core::runStep(where, [&] {
        setChecked(recording_->chkAudioClick, state.audioClick);
        // setChecked takes just 0 and 1, so a negative value is handled here and counts as ticked.
        if (state.audioClick < 0)
            recording_->chkAudioClick->setChecked(true);
    });
    core::runStep(where, [&] {
        if (state.displayOption >= 0 && state.displayOption < static_cast<int>(optDisplay.size()))
            optDisplay[static_cast<std::size_t>(state.displayOption)]->setChecked(true);
    });
    core::runStep(where, [&] {
        sizeLimits_->scrReserve->setBarValue(state.reserve);
        // Written from the bar and not from the state, as the bar refuses values outside its
        // range: a stored reserve of 5 leaves both bar and label at 60.
        sizeLimits_->lblReserve->setNum(sizeLimits_->scrReserve->barValue());
        timeLimits_->scrMaxTime->setBarValue(state.maxTime);
        timeLimits_->lblMaxTime->setNum(timeLimits_->scrMaxTime->barValue());
    });
    core::runStep(where, [&] { setChecked(timeLimits_->chkAutoDelete, state.autoDelete); });
    LoadTriggerDisplay();
    driveSelection_->fill();
    core::runStep(where, [&] { triggers_->select(state.triggerActions); });
    BuildGraph();
    BuildChart();
    // Needed even though the lists call it on a change: if the stored entries were already
    // selected, no change was signalled. `loading_` is still set, so nothing is saved.
    SetStats();
}

void Setup::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // The first paint ends the loading phase; from then on a change in a list is saved.
    loading_ = false;
}

// Accepting and rejecting both end here, so the settings are saved whichever way the dialog
// closes. The flag makes a repeated call skip the saving.
void Setup::done(int result)
{
    if (!unloaded_) {
        unloaded_ = true;
        unload();
    }
    QDialog::done(result);
}

// The controls are read up front and each value is saved in its own step, so one failed save
// doesn't hold back the others or the update of the state at the end.
void Setup::unload()
{
    const char* const where = "Unload";
    core::ProgramState& state = ctx_.state;
    settings::SettingsStore& store = ctx_.store;
    const int maxTime = timeLimits_->scrMaxTime->barValue();
    const int reserve = sizeLimits_->scrReserve->barValue();
    const int autoDelete = timeLimits_->chkAutoDelete->isChecked() ? 1 : 0;
    const int audioClick = recording_->chkAudioClick->isChecked() ? 1 : 0;
    using logger::NumberSetting;
    core::runStep(where, [&] { saveNumber(store, NumberSetting::MaxTime, maxTime); });
    core::runStep(where, [&] { saveNumber(store, NumberSetting::Reserve, reserve); });
    core::runStep(where, [&] { saveNumber(store, NumberSetting::AutoDelete, autoDelete); });
    core::runStep(where, [&] { saveNumber(store, NumberSetting::AudioClick, audioClick); });
    for (int i = 0; i < static_cast<int>(optDisplay.size()); ++i)
        if (optDisplay[static_cast<std::size_t>(i)]->isChecked())
            core::runStep(where, [&] {
                // Saved before the state changes: if the save throws, the state keeps its old
                // option. With no button checked, neither is touched.
                saveNumber(store, NumberSetting::DisplayOption, i);
                state.displayOption = static_cast<std::int16_t>(i);
            });
    // Runs after the state has the new option, and also when the option is the same as before.
    core::runStep(where, [&] {
        if (applyDisplayOption_)
            applyDisplayOption_();
    });
    // From here on the logger records by the new limits and ticks.
    state.maxTime = static_cast<std::int16_t>(maxTime);
    // The bars keep their values within 10 to 100 and 1 to 60, and the boxes give 0 or 1, so the
    // casts to 16 bits lose nothing.
    state.reserve = static_cast<std::int16_t>(reserve);
    state.autoDelete = static_cast<std::int16_t>(autoDelete);
    state.audioClick = static_cast<std::int16_t>(audioClick);
}

// More than a display update: once `loading_` is false, it also saves the three list positions.
void Setup::SetStats()
{
    recording_->SetStats();
}

void Setup::BuildGraph()
{
    drives_->BuildGraph();
}

// Changes the shared space table by refreshing it, so a graph drawn earlier may show older figures
// until BuildGraph runs again.
void Setup::BuildChart()
{
    drives_->BuildChart();
}

void Setup::LoadTriggerDisplay()
{
    triggers_->LoadTriggerDisplay();
}

void Setup::SetTriggers()
{
    triggers_->SetTriggers();
}

} // namespace options
