// Reading and writing the settings file's text; the format and its escapes are
// described in IniFormat.h.

#include "platform/settings/IniFormat.h"

#include "platform/ascii/AsciiText.h"
#include "platform/ascii/Utf8Sequence.h"

#include <algorithm>

namespace settings::ini {
namespace {

// Turns settings text into a Document of lines and back, so that a change rewrites only the line
// it touches. parse keeps each line's raw text beside its decoded key and value, and serialize
// joins those stored texts without looking at the decoded fields; set therefore has to rebuild a
// line's text whenever it changes the value. Section::keys must stay in step with the Entry lines,
// because findEntry trusts it to rule a key out. Field tells escape which characters would be
// misread at that place in a line.
enum class Field { SectionName, Key, Value };

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Blanks around section names, keys and values are not part of them.
constexpr std::string_view kBlanks = " \t";

void appendHex(std::string& out, unsigned char c)
{
    // Byte 0x01 becomes \x01. The second hexDigit call gets the whole byte, so it relies on
    // hexDigit using only the low four bits.
    out += "\\x";
    out += ascii::hexDigit(c >> 4);
    out += ascii::hexDigit(c);
}

std::string escape(std::string_view text, Field field)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        // Only the outermost blanks need escaping, since trimming stops at the backslash: " a b "
        // is written as \x20a b\x20, with the inner blank left as it is.
        const bool atEnd = i == 0 || i + 1 == text.size();
        // The named escapes are tested before the control byte range, which would otherwise write
        // line feed, carriage return and tab as \xHH.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (u < 0x20 || u == 0x7F || (c == ' ' && atEnd))
            appendHex(out, u);
        else if (field == Field::Key && c == '=')
            out += "\\=";
        else if (field == Field::Key && i == 0 && (c == '[' || c == ';' || c == '#'))
            (out += '\\') += c;
        else if (field == Field::SectionName && c == ']')
            out += "\\]";
        else if (u >= 0x80) {
            // A length of 0 marks a byte that starts no valid sequence; that one byte is written
            // in hex and the scan resumes at the next.
            const std::size_t length = ascii::utf8SequenceLength(text, i);
            if (length == 0)
                appendHex(out, u);
            else {
                out.append(text.substr(i, length));
                i += length;
                continue;
            }
        } else
            out += c;
        ++i;
    }
    return out;
}

std::string unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash at the very end has nothing to escape and is kept.
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const char next = text[i + 1];
        switch (next) {
        case 'n': out += '\n'; ++i; break;
        case 'r': out += '\r'; ++i; break;
        case 't': out += '\t'; ++i; break;
        case '\\': case '=': case '[': case ']': case ';': case '#': out += next; ++i; break;
        case 'x':
            // Both digits must lie inside the text: \x41 gives 4 * 16 + 1 = 65, "A". Otherwise
            // only the backslash is taken here, and the "x" follows as an ordinary character.
            if (i + 3 < text.size() && ascii::hexValue(text[i + 2]) >= 0 && ascii::hexValue(text[i + 3]) >= 0) {
                out += static_cast<char>(ascii::hexValue(text[i + 2]) * 16 + ascii::hexValue(text[i + 3]));
                i += 3;
                break;
            }
            [[fallthrough]];
        default:
            out += c; // a backslash that escapes nothing stands for itself
        }
    }
    return out;
}

// Position of the first `wanted` that no backslash escapes, or npos.
std::size_t findUnescaped(std::string_view text, char wanted, std::size_t from = 0)
{
    // A backslash and the character after it are skipped as a pair, so in a\\=b the second
    // backslash does not hide the "=", which is found at index 3.
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == wanted)
            return i;
    }
    return std::string_view::npos;
}

bool holdsBinary(std::string_view line)
{
    return std::any_of(line.begin(), line.end(), [](char c) {
        // char may be signed; without the cast, UTF-8 bytes from 0x80 up could compare as negative
        // and count as control bytes.
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t') || u == 0x7F;
    });
}

} // namespace

std::string sectionLine(std::string_view name) { return "[" + escape(name, Field::SectionName) + "]"; }

std::string entryLine(std::string_view key, std::string_view value)
{
    // Key "a=b" with value "c=d" gives a\=b=c=d. The value's "=" can stay bare because parse
    // splits at the first unescaped one.
    return escape(key, Field::Key) + "=" + escape(value, Field::Value);
}

Section* Document::find(std::string_view name)
{
    // The result points into the sections vector, so adding or erasing a section can invalidate
    // it.
    const auto it = std::find_if(sections.begin(), sections.end(), [&](const Section& s) { return s.name == name; });
    return it == sections.end() ? nullptr : &*it;
}

Section& Document::add(const std::string& name)
{
    // One blank line between sections, as a person would write them.
    std::vector<Line>& before = sections.empty() ? preamble : sections.back().lines;
    // This must come before the push_back below, which may move the sections and leave `before`
    // dangling. A completely empty document gets no leading blank line.
    if (!(sections.empty() && preamble.empty()) && (before.empty() || before.back().kind != Line::Blank))
        before.push_back(Line{});
    sections.push_back(Section{name, sectionLine(name), {}, {}});
    return sections.back();
}

Line* Document::findEntry(Section& section, std::string_view key)
{
    // A missing key is answered here without scanning the lines, which keeps adding new keys
    // cheap.
    if (!section.keys.contains(std::string(key)))
        return nullptr;
    for (Line& line : section.lines)
        if (line.kind == Line::Entry && line.key == key)
            return &line;
    return nullptr;
}

bool Document::set(Section& section, const std::string& key, const std::string& value)
{
    if (Line* line = findEntry(section, key)) {
        if (line->value == value)
            return false;
        line->value = value;
        line->text = entryLine(key, value);
        return true;
    }
    // With the lines a=1 and a blank, the new entry goes between them, so the blank still
    // separates this section from the next.
    auto at = section.lines.end();
    while (at != section.lines.begin() && std::prev(at)->kind == Line::Blank)
        --at;
    section.lines.insert(at, Line{Line::Entry, entryLine(key, value), key, value});
    section.keys.insert(key);
    return true;
}

std::optional<Document> parse(std::string_view text)
{
    Document doc;
    if (text.substr(0, kBom.size()) == kBom) {
        doc.bom = kBom;
        text.remove_prefix(kBom.size());
    }
    Section* current = nullptr;
    // Lines of a section named again join the first one after its last non-blank line.
    std::size_t insertAt = std::string_view::npos;
    bool firstLine = true;
    while (!text.empty()) {
        bool carriageReturn = false;
        const std::string_view raw = ascii::takeLine(text, &carriageReturn);
        // The first line alone decides the line end that serialize later puts after every line.
        if (carriageReturn && firstLine)
            doc.lineEnd = "\r\n";
        firstLine = false;
        if (holdsBinary(raw))
            return std::nullopt;

        const std::string_view line = ascii::trim(raw, kBlanks);
        Line parsed{Line::Blank, std::string(raw), {}, {}};
        if (line.empty())
            parsed.kind = Line::Blank;
        else if (line.front() == ';' || line.front() == '#')
            parsed.kind = Line::Comment;
        else if (line.front() == '[') {
            // The search starts after the opening bracket. In [a\]b] ; note it passes the escaped
            // bracket and stops at index 5, giving the name "a]b"; only a comment may follow.
            const std::size_t close = findUnescaped(line, ']', 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            const std::string_view rest = ascii::trim(line.substr(close + 1), kBlanks);
            if (!rest.empty() && rest.front() != ';' && rest.front() != '#')
                return std::nullopt;
            // Trimming comes before decoding, so a blank written as \x20 survives.
            const std::string name = unescape(ascii::trim(line.substr(1, close - 1), kBlanks));
            current = doc.find(name);
            insertAt = std::string_view::npos;
            if (!current) {
                doc.sections.push_back(Section{name, std::string(raw), {}, {}});
                // push_back may move the sections, so `current` is taken afresh from the vector.
                current = &doc.sections.back();
            } else {
                // For two entries followed by a blank, insertAt goes from 3 to 2; it then advances
                // with each inserted line, which keeps their order.
                insertAt = current->lines.size();
                while (insertAt > 0 && current->lines[insertAt - 1].kind == Line::Blank)
                    --insertAt;
            }
            continue;
        } else {
            const std::size_t equals = findUnescaped(line, '=');
            if (equals == std::string_view::npos || !current)
                return std::nullopt;
            parsed.key = unescape(ascii::trim(line.substr(0, equals), kBlanks));
            parsed.value = unescape(ascii::trim(line.substr(equals + 1), kBlanks));
            // insert reports false for a key already seen in this section, and findEntry and set
            // pass over Shadowed lines.
            parsed.kind = current->keys.insert(parsed.key).second ? Line::Entry : Line::Shadowed;
        }
        if (!current)
            doc.preamble.push_back(std::move(parsed));
        else if (insertAt == std::string_view::npos)
            current->lines.push_back(std::move(parsed));
        else
            current->lines.insert(current->lines.begin() + static_cast<std::ptrdiff_t>(insertAt++), std::move(parsed));
    }
    return doc;
}

std::string serialize(const Document& doc)
{
    std::string out = doc.bom;
    // The last line gets a line end too, even if the text that was read had none there.
    const auto put = [&](const std::string& line) { (out += line) += doc.lineEnd; };
    for (const Line& line : doc.preamble)
        put(line.text);
    for (const Section& section : doc.sections) {
        put(section.header);
        for (const Line& line : section.lines)
            put(line.text);
    }
    return out;
}

} // namespace settings::ini
