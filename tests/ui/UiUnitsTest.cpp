// Twips and stored colours as the panels are placed and painted with them.

#include "ui/UiUnits.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using namespace ui;

namespace {

// An inch is 1440 twips, so 4065 twips at 120 dpi are 338.75 pixels, rounded to 339, and at 96 dpi
// 7 twips give 0 but 8 give 1. A resolution of zero, below zero or NaN counts as 96, and results
// beyond int stop at its limits.
TEST(TwipsToPixels, convertsAtTheGivenResolutionAndRounds)
{
    const struct {
        int twips;
        double dpi;
        int expected;
    } cases[] = {
        {1440, 96, 96}, {15, 96, 1},    {7, 96, 0},     {8, 96, 1},        {60, 96, 4},
        {90, 96, 6},    {105, 96, 7},   {4065, 96, 271}, {4065, 120, 339}, {6015, 144, 602},
        {-15, 96, -1},  {0, 120, 0},    {1440, 0, 96},   {1440, -5, 96},   {1440, std::nan(""), 96},
        {INT_MAX, 1e6, INT_MAX},        {INT_MIN, 1e6, INT_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.twips << " twips at " << c.dpi);
        EXPECT_EQ(ui::twipsToPixels(c.twips, c.dpi), c.expected);
    }
}

TEST(TwipsRect, placesLeftTopWidthHeight)
{
    EXPECT_EQ(ui::twipsRect(60, 30, 4065, 6015, 96), QRect(4, 2, 271, 401));
    // The four values are rounded separately, halves away from zero: 5010 twips at 120 dpi are
    // 417.5 and become 418, while 1215 are 101.25 and become 101.
    EXPECT_EQ(ui::twipsRect(2100, 5010, 1215, 780, 120), QRect(175, 418, 101, 65));
}

// The value depends on the machine, so only its being finite and positive is checked.
TEST(ScreenDpi, isAUsableResolution)
{
    const double dpi = ui::screenDpi();
    EXPECT_TRUE(std::isfinite(dpi));
    EXPECT_GT(dpi, 0);
}

// Red is in the lowest byte: 0x0080C0FF reads as red FF, green C0, blue 80.
TEST(VbColor, readsBlueGreenRedBytes)
{
    const struct {
        std::uint32_t stored;
        QColor expected;
    } cases[] = {
        {0x000000C0, QColor(192, 0, 0)},     {0x00FF0000, QColor(0, 0, 255)},   {0x0080C0FF, QColor(255, 192, 128)},
        {0x00808000, QColor(0, 128, 128)},   {0x000040C0, QColor(192, 64, 0)},  {0x0000FFFF, QColor(255, 255, 0)},
        {0x00FFFF00, QColor(0, 255, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(ui::vbColor(c.stored), c.expected);
    }
}

} // namespace
