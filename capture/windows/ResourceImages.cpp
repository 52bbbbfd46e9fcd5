#include "capture/windows/ResourceImages.h"

#include <QPainter>

namespace resources {
namespace {

// The toolbox picture: a level meter beside a waveform, in colours of the
// standard 16-colour palette.
const char* const kToolboxPicture[] = {
    "16 15 5 1",
    "  c #C0C0C0",
    ". c #000000",
    "b c #000080",
    "g c #008000",
    "r c #FF0000",
    "                ",
    " .............. ",
    " .          rr. ",
    " .    b     rr. ",
    " .   b b    gg. ",
    " .   b b    gg. ",
    " .  b   b   gg. ",
    " .bb     b  gg. ",
    " .        b gg. ",
    " .        b gg. ",
    " .         bgg. ",
    " .          gg. ",
    " .............. ",
    "                ",
    "                ",
};

} // namespace

QImage bitmap(int id)
{
    if (id != IDB_PELTAVOX)
        return {};
    return QImage(kToolboxPicture);
}

QImage icon(int id)
{
    if (id != IDI_ABOUTDLL)
        return {};
    // The icon is the toolbox picture at twice its size, centred on 32 x 32.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.drawImage(QRect(0, 1, 32, 30), QImage(kToolboxPicture));
    return image;
}

} // namespace resources
