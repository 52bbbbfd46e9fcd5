/*
 * Builds the record panel from child widgets at fixed twip positions, switches it between an idle
 * and a recording look, and moves a lit head along a strip of lights. The constructor creates the
 * widgets once and leaves them idle; SetRecordingDisplay then changes texts, colours, pictures and
 * enabled states, and starts or stops the timer whose timeouts run runnerTick. Clicks on the two
 * buttons are only passed on as signals, so the panel changes its look when its owner calls back,
 * not on the click itself. The position of the head is kept in the shared program state rather
 * than in the panel.
 */
#include "logger/RecordPanel.h"

#include "logger/ButtonPictures.h"
#include "ui/DialogUnits.h"
#include "ui/UiUnits.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>

#include <algorithm>

namespace logger {
namespace {

constexpr int kRunnerInterval = 239; // ms
// Must equal the size of lights_ in the header: the constructor fills that array up to this count,
// and runnerTick wraps its indexes by it.
constexpr int kLightCount = 28;

// Colours as the window stores them, &H00BBGGRR&.
constexpr std::uint32_t kRestingLight = 0x00808000;
// In this byte order 0x000040C0 is blue 0x00, green 0x40, red 0xC0, an orange; read as RRGGBB it
// would come out blue.
constexpr std::uint32_t kBesideHead = 0x000040C0;
constexpr std::uint32_t kHead = 0x0000FFFF;
constexpr std::uint32_t kHeadOnTick = 0x00FFFF00;
constexpr std::uint32_t kLightBorder = 0x00C0C0C0;
constexpr std::uint32_t kIdleValue = 0x00C0C0C0;
constexpr std::uint32_t kFormatValue = 0x0080C0FF;
constexpr std::uint32_t kTimeLeftValue = 0x00C0FFC0;
constexpr std::uint32_t kRunningTime = 0x0080FFFF;
constexpr std::uint32_t kRunningSize = 0x00FFFFC0;
constexpr std::uint32_t kTitleText = 0x000000C0;
constexpr std::uint32_t kHeadingText = 0x00FF0000;

// Captions end here (in twips), just left of the value column at 1950, and
// grow to the left when the font on this machine is wider than the original.
constexpr int kCaptionRight = 1905;

// One light of the runner: a small filled square with a light-grey border.
class RunnerLight : public QWidget {
public:
    RunnerLight(QWidget* parent, const QColor& fill) : QWidget(parent), fill_(fill) {}

    QColor fill() const { return fill_; }
    void setFill(const QColor& fill)
    {
        // Switching to OFF sets all 28 lights to the resting colour while about three are lit; the
        // rest return here without a repaint.
        if (fill == fill_)
            return;
        fill_ = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), fill_);
        painter.setPen(ui::vbColor(kLightBorder));
        // A one-pixel outline covers one pixel more than the rectangle's width and height, so
        // without the adjustment the right and bottom edges would fall outside the widget and be
        // clipped.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    QColor fill_;
};

// A command button whose picture sits above its caption, as on a picture
// button; the picture is drawn as set, never greyed by the style, because the
// window chooses the active and inactive faces itself.
class PictureButton : public QPushButton {
public:
    PictureButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

    void setPicture(const QImage& picture)
    {
        const QPixmap pixmap = QPixmap::fromImage(picture);
        QIcon icon;
        icon.addPixmap(pixmap, QIcon::Normal);
        // QIcon derives a greyed pixmap for a disabled mode it was not given, so the same picture
        // is registered for both modes.
        icon.addPixmap(pixmap, QIcon::Disabled);
        setIcon(icon);
        // paintEvent lays out the picture by this size, so it has to change together with the
        // icon.
        setIconSize(picture.size());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        // With text and icon emptied the style draws only the button itself; left in, they would
        // be painted here in the style's own arrangement and again below.
        option.text.clear();
        option.icon = QIcon();
        painter.drawControl(QStyle::CE_PushButton, option);

        QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        // A pressed button moves its contents by the style's offsets, so picture and caption shift
        // together.
        if (isDown())
            contents.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                               style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
        const QSize pictureSize = iconSize();
        const int gap = 2;
        const int textHeight = fontMetrics().height();
        // Centres picture, gap and caption as one block: in contents 50 high, a picture of 32 and
        // a text line of 13 leave 50 - 32 - 2 - 13 = 3, so the picture starts 1 pixel down.
        const int top = contents.top() + (contents.height() - pictureSize.height() - gap - textHeight) / 2;
        const QPixmap pixmap = icon().pixmap(pictureSize, QIcon::Normal);
        painter.drawPixmap(contents.left() + (contents.width() - pictureSize.width()) / 2, top, pixmap);
        const QRect textRect(contents.left(), top + pictureSize.height() + gap, contents.width(), textHeight);
        // Unlike the picture, the caption follows isEnabled() and takes the style's disabled look.
        painter.drawItemText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic, palette(),
                             isEnabled(), text(), QPalette::ButtonText);
    }
};

QFont valueFont()
{
    QFont font = ui::legacyFont(QStringLiteral("MS Sans Serif"), 10);
    // Replaces the size passed above with a fractional one: 9.75 points are exactly 13 pixels at
    // 96 dpi.
    font.setPointSizeF(9.75);
    return font;
}

QFont headingFont()
{
    QFont font = ui::legacyFont(QStringLiteral("MS Sans Serif"), 10, true);
    font.setPointSizeF(9.75);
    return font;
}

QFont titleFont()
{
    QFont font = ui::legacyFont(QStringLiteral("Arial"), 14);
    // 14.25 points are exactly 19 pixels at 96 dpi.
    font.setPointSizeF(14.25);
    font.setItalic(true);
    return font;
}

// The colour is set for the active, inactive and disabled groups alike, so a disabled value label
// keeps its ground. It shows only on a widget that fills its own background, as valueLabel
// arranges.
void setBackground(QWidget* widget, std::uint32_t bbggrr)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ui::vbColor(bbggrr));
    widget->setPalette(palette);
}

void setTextColour(QWidget* widget, std::uint32_t bbggrr)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ui::vbColor(bbggrr));
    widget->setPalette(palette);
}

// The parent owns the label and deletes it, so the returned pointer is good only while the parent
// lives.
QLabel* label(QWidget* parent, const char* name, const QString& text, const QRect& place)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(place);
    return l;
}

// A value with its single sunken border on a coloured ground.
QLabel* valueLabel(QWidget* parent, const char* name, const QString& text, const QRect& place,
                   Qt::Alignment alignment, std::uint32_t background)
{
    QLabel* l = label(parent, name, text, place);
    l->setFont(valueFont());
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setLineWidth(1);
    l->setIndent(2);
    // Callers pass the horizontal alignment only; the vertical part is added here.
    l->setAlignment(alignment | Qt::AlignVCenter);
    l->setAutoFillBackground(true);
    setBackground(l, background);
    return l;
}

// A caption in the panel's default font, placed at its left and top and
// right-aligned against the value column.
QLabel* caption(QWidget* parent, const char* name, const QString& text, int left, int top, double dpi)
{
    QLabel* l = label(parent, name, text, {});
    const int right = ui::twipsToPixels(kCaptionRight, dpi);
    // At 96 dpi the right edge is 1905 / 15 = 127. A caption designed at 645 twips (43) with text
    // 80 wide stays at 43; with text 90 wide it starts at 127 - 90 = 37.
    const int x = std::min(ui::twipsToPixels(left, dpi), right - l->sizeHint().width());
    l->setGeometry(x, ui::twipsToPixels(top, dpi), right - x, l->sizeHint().height());
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// A heading keeps its designed place when its text fits; with a wider font
// than the original it grows, and moves left where it would reach `rightLimit`.
void showWholeText(QLabel* l, int rightLimit)
{
    // The size hint depends on the font, so the label's font must be set before this is called.
    const int needed = l->sizeHint().width();
    if (needed <= l->width())
        return;
    // With a label at x 32, a limit of 148 and text 120 wide, the left edge moves to 148 - 120 =
    // 28. Text wider than the limit starts at 0 and runs past it.
    const int x = std::max(0, std::min(l->x(), rightLimit - needed));
    l->setGeometry(x, l->y(), needed, l->height());
}

} // namespace

// Keeps a reference to `state`, which must outlive the panel. `setupAction` may be null; it is
// tested before each use.
RecordPanel::RecordPanel(core::ProgramState& state, QAction* setupAction, QWidget* parent)
    : QFrame(parent), state_(state), setupAction_(setupAction),
      beep_([] { QApplication::beep(); })
{
    // Read once, so the layout keeps the resolution found at construction. At 96 dpi 15 twips make
    // a pixel: the panel's 4065 by 6015 become 271 by 401.
    const double dpi = ui::screenDpi();
    const auto at = [dpi](int left, int top, int width, int height) {
        return ui::twipsRect(left, top, width, height, dpi);
    };

    setObjectName(QStringLiteral("pnlRecord"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setGeometry(at(60, 30, 4065, 6015));
    // Set before any caption is made, because captions inherit this font and are measured with it.
    setFont(ui::legacyFont(QStringLiteral("MS Sans Serif"), 8));

    QLabel* title = label(this, "lblRecordProperties", QStringLiteral("Recording"), at(180, 120, 3735, 345));
    title->setFont(titleFont());
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setTextColour(title, kTitleText);

    QLabel* configuration = label(this, "lblConfiguration", QStringLiteral("Configuration"), at(510, 600, 1380, 240));
    configuration->setFont(headingFont());
    setTextColour(configuration, kHeadingText);
    showWholeText(configuration, contentsRect().right());

    const Qt::Alignment right = Qt::AlignRight;
    caption(this, "lblBytesPerSecondCaption", QStringLiteral("Bytes per second"), 645, 1080, dpi);
    lblBytesPerSecond = valueLabel(this, "lblBytesPerSecond", {}, at(1950, 1020, 1365, 300), right, kFormatValue);
    caption(this, "lblSamplesPerSecondCaption", QStringLiteral("Samples per sec"), 735, 1440, dpi);
    lblSamples = valueLabel(this, "lblSamples", {}, at(1950, 1410, 1365, 300), right, kFormatValue);
    caption(this, "lblSampleSizeCaption", QStringLiteral("Sample size"), 1035, 1830, dpi);
    lblBits = valueLabel(this, "lblBits", {}, at(1950, 1800, 1365, 300), right, kFormatValue);
    caption(this, "lblChannelsCaption", QStringLiteral("Channels"), 1215, 2220, dpi);
    lblChannels = valueLabel(this, "lblChannels", {}, at(1950, 2190, 1365, 300), right, kFormatValue);

    QLabel* session = label(this, "lblCurrentInfo", QStringLiteral("Current Session"), at(480, 2670, 1650, 240));
    session->setFont(headingFont());
    setTextColour(session, kHeadingText);
    lblDrive = valueLabel(this, "lblDrive", {}, at(2250, 2670, 1065, 300), Qt::AlignHCenter, kIdleValue);
    // Has to come after lblDrive is placed, since the drive label's left edge is the limit for
    // this heading.
    showWholeText(session, lblDrive->x() - 2);

    const QString zeroTime = QStringLiteral("00:00:00");
    lblStartTimeCaption = caption(this, "lblStartTimeCaption", QStringLiteral("Start time"), 1185, 3150, dpi);
    lblStartTime = valueLabel(this, "lblStartTime", zeroTime, at(1950, 3120, 1365, 300), Qt::AlignLeft, kIdleValue);
    lblElapsedTimeCaption = caption(this, "lblElapsedTimeCaption", QStringLiteral("Elapsed time"), 945, 3540, dpi);
    lblElapsed = valueLabel(this, "lblElapsed", zeroTime, at(1950, 3510, 1365, 300), Qt::AlignLeft, kIdleValue);
    lblLogSizeCaption = caption(this, "lblLogSizeCaption", QStringLiteral("Current log size (mb)"), 450, 3930, dpi);
    lblLogSize = valueLabel(this, "lblLogSize", QStringLiteral("0.00"), at(1950, 3900, 1365, 300), Qt::AlignLeft,
                            kIdleValue);
    // The idle look is set by hand here, without a call to SetRecordingDisplay. These are the six
    // labels it switches, so one added there needs disabling here too.
    for (QWidget* idle : {static_cast<QWidget*>(lblStartTimeCaption), static_cast<QWidget*>(lblStartTime),
                          static_cast<QWidget*>(lblElapsedTimeCaption), static_cast<QWidget*>(lblElapsed),
                          static_cast<QWidget*>(lblLogSizeCaption), static_cast<QWidget*>(lblLogSize)})
        idle->setEnabled(false);

    caption(this, "lblTimeLeftCaption", QStringLiteral("Available time"), 870, 4320, dpi);
    lblTimeLeft = valueLabel(this, "lblTimeLeft", {}, at(1950, 4290, 1365, 300), right, kTimeLeftValue);

    auto* runnerPanel = new QFrame(this);
    runnerPanel->setObjectName(QStringLiteral("pnlRunner"));
    runnerPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    runnerPanel->setLineWidth(1);
    runnerPanel->setGeometry(at(690, 4680, 2655, 240));
    for (int i = 0; i < kLightCount; ++i) {
        auto* light = new RunnerLight(runnerPanel, ui::vbColor(kRestingLight));
        light->setObjectName(QStringLiteral("RNR(%1)").arg(i));
        // Lights are 105 twips wide but 90 apart, so neighbours overlap by 15 and their borders
        // share a line. The last ends at 60 + 90 * 27 + 105 = 2595, inside the frame's 2655.
        light->setGeometry(at(60 + 90 * i, 60, 105, 105));
        lights_[static_cast<std::size_t>(i)] = light;
    }

    auto* start = new PictureButton(QStringLiteral("Start Record"), this);
    start->setObjectName(QStringLiteral("btnStart"));
    start->setGeometry(at(690, 5010, 1215, 780));
    start->setPicture(imgStart());
    btnStart = start;
    auto* stop = new PictureButton(QStringLiteral("Stop Record"), this);
    stop->setObjectName(QStringLiteral("btnStop"));
    stop->setGeometry(at(2100, 5010, 1215, 780));
    stop->setPicture(imgStopx());
    stop->setEnabled(false);
    btnStop = stop;
    connect(btnStart, &QPushButton::clicked, this, &RecordPanel::startClicked);
    connect(btnStop, &QPushButton::clicked, this, &RecordPanel::stopClicked);

    runner_ = new QTimer(this);
    runner_->setObjectName(QStringLiteral("tmrRunner"));
    // The timer is only prepared here; it first runs when the display is switched to ON.
    runner_->setInterval(kRunnerInterval);
    connect(runner_, &QTimer::timeout, this, &RecordPanel::runnerTick);
}

void RecordPanel::SetRecordingDisplay(const QString& state)
{
    // The header knows these only as QPushButton. The casts hold because the constructor stores
    // PictureButton objects in both members.
    auto* start = static_cast<PictureButton*>(btnStart);
    auto* stop = static_cast<PictureButton*>(btnStop);
    const QList<QLabel*> running{lblStartTime, lblElapsed, lblLogSize};
    const QList<QLabel*> captions{lblStartTimeCaption, lblElapsedTimeCaption, lblLogSizeCaption};

    if (state.compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0) {
        // A repeated ON leaves a running timer alone; starting it again would restart the current
        // interval and delay the next tick.
        if (!runner_->isActive())
            runner_->start();
        btnStart->setEnabled(false);
        btnStop->setEnabled(true);
        // A disabled widget cannot take the focus, so Stop is enabled first; OFF does the same
        // with Start.
        btnStop->setFocus();
        if (setupAction_)
            setupAction_->setEnabled(false);
        start->setPicture(imgStartx());
        stop->setPicture(imgStop());
        // Only the look changes: the three values keep the text they had until the owner writes
        // new ones.
        for (QLabel* l : running)
            l->setEnabled(true);
        setBackground(lblStartTime, kRunningTime);
        setBackground(lblElapsed, kRunningTime);
        setBackground(lblLogSize, kRunningSize);
        for (QLabel* l : captions)
            l->setEnabled(true);
        // Read at this moment, so the drive must be in the shared state before ON is requested.
        lblDrive->setText(QStringLiteral("Drive ") + QString::fromStdString(state_.recordingDrive));
    } else if (state.compare(QLatin1String("OFF"), Qt::CaseInsensitive) == 0) {
        btnStart->setEnabled(true);
        btnStop->setEnabled(false);
        start->setPicture(imgStart());
        stop->setPicture(imgStopx());
        btnStart->setFocus();
        if (setupAction_)
            setupAction_->setEnabled(true);
        lblStartTime->setText(QStringLiteral("00:00:00"));
        lblElapsed->setText(QStringLiteral("00:00:00"));
        lblLogSize->setText(QStringLiteral("0.00"));
        runner_->stop();
        // The next run's first tick then puts the head on light 1, with lights 0 and 2 beside it.
        state_.runnerStep = 0;
        for (QWidget* light : lights_)
            static_cast<RunnerLight*>(light)->setFill(ui::vbColor(kRestingLight));
        for (QLabel* l : running) {
            l->setEnabled(false);
            setBackground(l, kIdleValue);
        }
        for (QLabel* l : captions)
            l->setEnabled(false);
        lblDrive->clear();
    }
}

void RecordPanel::runnerTick()
{
    // Goes round from 27 to 0, so one lap takes 28 * 239 = 6692 ms.
    const int step = (state_.runnerStep + 1) % kLightCount;
    state_.runnerStep = static_cast<std::uint8_t>(step);
    // True at steps 5, 10, 15, 20 and 25: 1195 ms apart within a lap, but 8 steps or 1912 ms from
    // 25 round to the next 5.
    const bool tickStep = step != 0 && step % 5 == 0;
    // setBeep can leave the function empty, and calling an empty std::function throws.
    if (tickStep && state_.audioClick != 0 && beep_)
        beep_();

    const auto light = [this](int index) {
        // The count is added before the remainder because the index can be as low as -2, and %
        // keeps the sign: at step 0, -2 becomes 26. At step 27, index 28 becomes 0.
        return static_cast<RunnerLight*>(lights_[static_cast<std::size_t>((index + kLightCount) % kLightCount)]);
    };
    // Four lights are enough because the head moves by one. At step 6, light 4 goes to rest, 5
    // loses its tick colour, 6 becomes the head and 7 its neighbour. A step changed by more than
    // one elsewhere would leave old lights lit.
    light(step - 2)->setFill(ui::vbColor(kRestingLight));
    light(step - 1)->setFill(ui::vbColor(kBesideHead));
    light(step)->setFill(ui::vbColor(tickStep ? kHeadOnTick : kHead));
    light(step + 1)->setFill(ui::vbColor(kBesideHead));
}

QColor RecordPanel::lightColor(int index) const
{
    // An index outside 0 to 27 gives an invalid QColor instead of reading beyond the array.
    if (index < 0 || index >= kLightCount)
        return {};
    return static_cast<const RunnerLight*>(lights_[static_cast<std::size_t>(index)])->fill();
}

} // namespace logger
