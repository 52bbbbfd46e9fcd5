// The four faces of the Start and Stop buttons, pixel by pixel.

#include "logger/ButtonPictures.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QSet>

using namespace logger;

namespace {

// The button grey doubles as the background test: drawnPixels and columnHeight take a pixel of any
// other colour as part of the drawing.
const QColor kButtonGrey(192, 192, 192);
const QColor kDarkGrey(128, 128, 128);
const QColor kWhite(255, 255, 255);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);

// `fill` is the colour the shape of an active face must have, and the colour that must not occur
// at all in an inactive one.
struct Face {
    const char* name;
    QImage (*draw)();
    bool active;
    QColor fill;
};

const Face kFaces[] = {
    {"imgStart", imgStart, true, kGreen},
    {"imgStartx", imgStartx, false, kGreen},
    {"imgStop", imgStop, true, kBlue},
    {"imgStopx", imgStopx, false, kBlue},
};

// The pixels inside the edge that are not button grey.
QSet<int> drawnPixels(const QImage& image)
{
    // Each pixel is stored as y x width + x, so (9, 9) in a face 20 wide is 189. The outline check
    // turns it back with % 20 and / 20. The one-pixel edge is skipped because it differs from the
    // grey in each face.
    QSet<int> drawn;
    for (int y = 1; y < image.height() - 1; ++y)
        for (int x = 1; x < image.width() - 1; ++x)
            if (image.pixelColor(x, y) != kButtonGrey)
                drawn.insert(y * image.width() + x);
    return drawn;
}

int count(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

TEST(ButtonPictures, everyFaceIsTwentyPixelsSquareInASunkenEdge)
{
    for (const Face& face : kFaces) {
        SCOPED_TRACE(face.name);
        const QImage image = face.draw();
        ASSERT_EQ(image.size(), QSize(kButtonPictureSize, kButtonPictureSize));
        // The dark lines run the full length and the white ones start at 1, so the two corners
        // where they meet, (19, 0) and (0, 19), belong to the dark edge.
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(image.pixelColor(i, 0), kDarkGrey) << "top " << i;
            EXPECT_EQ(image.pixelColor(0, i), kDarkGrey) << "left " << i;
        }
        for (int i = 1; i < 20; ++i) {
            EXPECT_EQ(image.pixelColor(i, 19), kWhite) << "bottom " << i;
            EXPECT_EQ(image.pixelColor(19, i), kWhite) << "right " << i;
        }
        // Grey at the diagonal neighbours of the corners shows that the edge is one pixel thick.
        EXPECT_EQ(image.pixelColor(1, 1), kButtonGrey);
        EXPECT_EQ(image.pixelColor(18, 18), kButtonGrey);
    }
}

TEST(ButtonPictures, activeFacesAreFilledAndInactiveOnesOutlineTheSameShape)
{
    for (const Face& face : kFaces) {
        SCOPED_TRACE(face.name);
        const QImage image = face.draw();
        if (face.active) {
            EXPECT_EQ(image.pixelColor(9, 9), face.fill);
            EXPECT_GT(count(image, face.fill), 30);
        } else {
            EXPECT_EQ(image.pixelColor(9, 9), kButtonGrey);
            EXPECT_EQ(count(image, face.fill), 0);
        }
    }

    // The outline of an inactive face lies exactly where the active face's
    // shape has its edge: the filled pixels of the active face are all inside.
    const auto expectOutlineOf = [](const QImage& active, const QImage& inactive, const QColor& fill) {
        const QSet<int> outline = drawnPixels(inactive);
        QSet<int> shape = drawnPixels(active);
        // An empty outline would be contained in any shape and pass the next check without proving
        // anything.
        ASSERT_FALSE(outline.isEmpty());
        EXPECT_TRUE(shape.contains(outline));
        // What is left of the active shape once the outline is taken away is its interior, which
        // must be pure fill; the edge pixels themselves may have another colour.
        for (int p : shape - outline)
            EXPECT_EQ(active.pixelColor(p % 20, p / 20), fill) << "pixel " << p;
    };
    expectOutlineOf(imgStart(), imgStartx(), kGreen);
    expectOutlineOf(imgStop(), imgStopx(), kBlue);
}

TEST(ButtonPictures, theStartTrianglePointsRightAndTheStopFaceIsASquare)
{
    const auto columnHeight = [](const QImage& image, int x) {
        int n = 0;
        for (int y = 1; y < 19; ++y)
            n += image.pixelColor(x, y) != kButtonGrey;
        return n;
    };
    const QImage start = imgStart();
    // Both scans are bounded, so a face with nothing drawn ends with first at 19 and last at 0 and
    // fails the ASSERT_LT below instead of running off the image.
    int first = 1;
    while (first < 19 && columnHeight(start, first) == 0)
        ++first;
    int last = 18;
    while (last > 0 && columnHeight(start, last) == 0)
        --last;
    ASSERT_LT(first, last);
    // With a tip one pixel high the left side must be at least five high. The loop then lets
    // neighbouring columns be equal but never lets one grow towards the right.
    EXPECT_GT(columnHeight(start, first), 4 * columnHeight(start, last));
    for (int x = first; x < last; ++x)
        EXPECT_GE(columnHeight(start, x), columnHeight(start, x + 1)) << "column " << x;

    const QImage stop = imgStop();
    // Every column that has drawing must be as tall as the tallest, and there must be as many such
    // columns as that height, which makes the shape as wide as it is high.
    int widest = 0;
    for (int x = 1; x < 19; ++x)
        widest = std::max(widest, columnHeight(stop, x));
    int columns = 0;
    for (int x = 1; x < 19; ++x)
        if (columnHeight(stop, x) > 0) {
            EXPECT_EQ(columnHeight(stop, x), widest) << "column " << x;
            ++columns;
        }
    EXPECT_EQ(columns, widest);
}

} // namespace
