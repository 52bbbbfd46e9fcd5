// The operator's help page: a self-contained, well-formed page that lies beside
// the program and covers what an operator needs.

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QString>
#include <QXmlStreamReader>

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
QString readPage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

const QString& page()
{
    // Read once, on the first call, and shared by the tests after that.
    static const QString text = readPage(QStringLiteral(VELDORAN_HELP_PAGE));
    return text;
}

// Written as well-formed markup, so that an XML reader walks it end to end:
// every element closed, no entity that needs a DTD.
TEST(HelpPage, isWellFormedAndSelfContained)
{
    // Fatal, since the checks below mean nothing without a page.
    ASSERT_FALSE(page().isEmpty()) << VELDORAN_HELP_PAGE;
    QXmlStreamReader xml(page());
    QSet<QString> ids;
    QStringList localLinks;
    QString title;
    // atEnd() also turns true on a parse error, so malformed markup ends the loop early and is
    // reported by the hasError() check after it.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Lower case, so that SCRIPT is caught as well as script.
        const QString name = xml.name().toString().toLower();
        EXPECT_NE(name, QStringLiteral("script")) << "no scripts";
        EXPECT_NE(name, QStringLiteral("iframe"));
        const QXmlStreamAttributes attributes = xml.attributes();
        if (attributes.hasAttribute(QStringLiteral("id")))
            ids.insert(attributes.value(QStringLiteral("id")).toString());
        for (const char* linkAttribute : {"href", "src"}) {
            // An absent attribute reads as empty and is skipped like an empty one. From "#topic"
            // the name "topic" is kept.
            const QString target = attributes.value(QString::fromLatin1(linkAttribute)).toString();
            if (target.isEmpty())
                continue;
            EXPECT_TRUE(target.startsWith(u'#')) << "external resource: " << target.toStdString();
            localLinks << target.mid(1);
        }
        for (const auto& attribute : attributes)
            EXPECT_FALSE(attribute.name().startsWith(QStringLiteral("on"), Qt::CaseInsensitive))
                << "event handler " << attribute.name().toString().toStdString();
        // readElementText() moves the reader on to the closing tag, so the start tag's attributes
        // are dealt with before it.
        if (name == QStringLiteral("title"))
            title = xml.readElementText();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line " << xml.lineNumber();
    EXPECT_TRUE(title.contains(QStringLiteral("VELDORAN")));
    EXPECT_FALSE(localLinks.isEmpty());
    // Checked only after the walk, because a link may stand before the element that carries its
    // id.
    for (const QString& link : localLinks)
        EXPECT_TRUE(ids.contains(link)) << "link to a missing topic #" << link.toStdString();
}

TEST(HelpPage, coversTheOperatorsTopics)
{
    const char* const topics[] = {
        "Start Record", "Stop Record", "Available time", "Elapsed time", "Current log size",
        "Delete", "slider", "Maximum time length", "AUTO DELETE", "Reserve space on each drive",
        "audible ticks", "Show Both", "Veldoran Log Data", "~/.config/Veldoran/drives.ini",
        "960612143005  - 143502.wav", "960612143005 .wav", "STARTRECORD", "STOPRECORD", "STARTPLAY",
        "STOPPLAY", "joystick", "NO MORE SPACE", "VELDORAN_DEBUG_FILE", "system log",
    };
    // Searches the raw markup, with case counting: a phrase split by a tag or a line break, or
    // written with an entity, is not found even if a browser shows it.
    for (const char* topic : topics)
        EXPECT_TRUE(page().contains(QString::fromUtf8(topic))) << topic;
}

// The program opens the copy in its own folder; the build puts it there.
TEST(HelpPage, liesBesideTheProgram)
{
    // Compares the whole text, so a copy left over from an earlier state of the page fails even
    // when it is well formed.
    const QString shipped = readPage(QStringLiteral(VELDORAN_PROGRAM_DIR "/veldoran.html"));
    EXPECT_EQ(shipped, page());
}

} // namespace
