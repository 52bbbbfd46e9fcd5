/*
 * Builds the four trigger rows and the two buttons, and passes the selections on to the settings
 * store and the shared state. The lists start empty: LoadTriggerDisplay has to fill them, while
 * the loading flag is set, before select can choose anything. The flag is held by reference, so
 * its owner must outlive the tab.
 */
#include "options/TriggersTab.h"

#include "core/RunStep.h"
#include "logger/SettingsWriter.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace options {
namespace {

constexpr std::uint32_t kHeading = 0x00FF0000; // blue

// In the order of the action codes.
const QStringList& actionEntries()
{
    // The position of an entry is what gets saved, so reordering these would change the meaning of
    // stored assignments.
    static const QStringList entries = {"[INACTIVE]", "Start Record", "Stop Record", "Start Play", "Stop Play"};
    return entries;
}

} // namespace

TriggersTab::TriggersTab(QWidget* page, const TabPlacer& at, logger::LoggerContext& ctx, const bool& loading)
    : QObject(page), ctx_(ctx), loading_(loading)
{
    QLabel* heading = caption(page, "Label13", QStringLiteral("Trigger Assignments"), at(2010, 900, 2160, 240));
    heading->setFont(sansSerif(9.75, true));
    fitText(heading);
    setTextColour(heading, kHeading);

    struct Row {
        const char* label;
        const char* list;
        int labelTop, listLeft, listTop;
    };
    static constexpr Row rows[] = {
        {"lblTrigger1", "comboTrigger0", 1380, 1215, 1320},
        {"Label10", "comboTrigger1", 1770, 1230, 1710},
        {"Label11", "comboTrigger2", 2160, 1230, 2100},
        {"Label12", "comboTrigger3", 2550, 1230, 2490},
    };
    for (std::size_t i = 0; i < comboTrigger.size(); ++i) {
        const Row& row = rows[i];
        caption(page, row.label, QStringLiteral("Trigger %1").arg(i + 1), at(540, row.labelTop, 630, 195),
                Qt::AlignRight);
        comboTrigger[i] = dropDownList(page, row.list, {}, at(row.listLeft, row.listTop, 2200, 315));
    }
    btnTrigger[1] = new QPushButton(QStringLiteral("Set defaults"), page);
    btnTrigger[1]->setObjectName(QStringLiteral("btnTrigger1"));
    btnTrigger[1]->setGeometry(at(3750, 1470, 1905, 300));
    btnTrigger[0] = new QPushButton(QStringLiteral("Set all to [INACTIVE]"), page);
    btnTrigger[0]->setObjectName(QStringLiteral("btnTrigger0"));
    btnTrigger[0]->setGeometry(at(3750, 1950, 1905, 300));

    for (QComboBox* list : comboTrigger)
        connect(list, &QComboBox::currentIndexChanged, this, [this] { SetTriggers(); });
    connect(btnTrigger[1], &QPushButton::clicked, this, [this] {
        // Each list that changes runs SetTriggers itself, so from all inactive the saved sets go 1
        // 0 0 0, 1 2 0 0, 1 2 3 0, 1 2 3 4. The call below saves even when no list changed.
        select({1, 2, 3, 4});
        SetTriggers();
    });
    connect(btnTrigger[0], &QPushButton::clicked, this, [this] {
        select({0, 0, 0, 0});
        SetTriggers();
    });
}

void TriggersTab::LoadTriggerDisplay()
{
    for (QComboBox* list : comboTrigger)
        core::runStep("LoadTriggerDisplay", [&] {
            // Adding to an empty list selects entry 0, which fires the change handler. Entries are
            // appended, so a second run would double them.
            list->addItems(actionEntries());
            list->setCurrentIndex(-1); // a list has no selection until one is chosen
        });
}

void TriggersTab::select(const std::array<std::int16_t, 4>& actions)
{
    // A code such as 5 or -1 is skipped and the list keeps the selection it had, which is none
    // right after LoadTriggerDisplay.
    for (std::size_t i = 0; i < comboTrigger.size(); ++i)
        if (actions[i] >= 0 && actions[i] < comboTrigger[i]->count())
            comboTrigger[i]->setCurrentIndex(actions[i]);
}

void TriggersTab::SetTriggers()
{
    // During loading some lists may have no selection yet, and saving then would overwrite their
    // stored codes with -1.
    if (loading_)
        return;
    for (std::size_t i = 0; i < comboTrigger.size(); ++i) {
        const int code = comboTrigger[i]->currentIndex();
        core::runStep("SetTriggers", [&] { logger::saveTrigger(ctx_.store, i, code); });
        ctx_.state.triggerActions[i] = static_cast<std::int16_t>(code);
    }
}

} // namespace options
