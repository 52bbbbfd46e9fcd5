#pragma once
// The text form of the settings file, kept line by line so that a file an
// operator edited by hand keeps its comments and layout when one key changes.
//
// The file:
//     ; a comment (also "#"), kept as written
//     [Section]
//     key=value
// Keys are listed under their section in creation order. Blanks around a key,
// a value and a section name are not part of it. A file may start with a UTF-8
// byte-order mark and may end its lines with CR LF; both are kept.
//
// Escapes, so that every section, key and value (any bytes, NUL included)
// reads back exactly as it was written:
//     \\  backslash          \n  line feed       \r  carriage return
//     \t  tab                \xHH  any byte, as two hex digits
//     \=  "=" (written in keys: the first unescaped "=" ends the key)
//     \]  "]" (written in section names: the first unescaped "]" ends the name)
//     \[ \; \#  "[", ";", "#" (written at the start of a key, where the line
//                would otherwise read as a section or a comment)
// Written as \xHH: other control bytes, DEL, bytes that are not part of valid
// UTF-8 (so the file stays valid UTF-8 text), and a blank at the start or end
// of a text (so trimming never takes it). Valid UTF-8 is written as it is.
// On reading, a backslash before any other character stands for itself, so a
// hand-written "C:\Data" reads as written.
//
// A file cannot be read as settings when any line is not blank, a comment, a
// section line or a key line, when a key line comes before the first section,
// or when a line holds a raw control byte other than tab (binary data). A
// section named twice is read as one; of a key named twice in a section the
// first counts, the later line is kept as it is but never read.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace settings::ini {

struct Line {
    enum Kind { Blank, Comment, Entry, Shadowed };
    Kind kind = Blank;
    std::string text; // as written in the file, without the line end
    std::string key;  // Entry and Shadowed: decoded key and value
    std::string value;
};

struct Section {
    std::string name;
    std::string header; // the section line as written
    std::vector<Line> lines;
    std::unordered_set<std::string> keys; // of the Entry lines, so a large file reads in linear time
};

struct Document {
    std::string bom;     // empty, or the UTF-8 byte-order mark the file started with
    std::string lineEnd = "\n";
    std::vector<Line> preamble; // comments and blanks before the first section
    std::vector<Section> sections;

    Section* find(std::string_view name);
    Section& add(const std::string& name);
    // Sets the value of an Entry (rewriting its line) or adds the Entry after the
    // last non-blank line of the section. Returns false when nothing changed.
    static bool set(Section& section, const std::string& key, const std::string& value);
    static Line* findEntry(Section& section, std::string_view key);
};

// nullopt when the text is not a settings file (see above).
std::optional<Document> parse(std::string_view text);
std::string serialize(const Document& document);

std::string sectionLine(std::string_view name);
std::string entryLine(std::string_view key, std::string_view value);

} // namespace settings::ini
