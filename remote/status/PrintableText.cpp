/*
 * Makes text fit for the bus or for one line of output, dropping or replacing what does not
 * belong. printable() runs validUtf8() first, so its own loop meets whole sequences; simplified()
 * works byte by byte on ASCII blanks.
 */
#include "remote/status/PrintableText.h"

#include "platform/ascii/AsciiText.h"
#include "platform/ascii/Utf8Sequence.h"

namespace remote {

std::string validUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = ascii::utf8SequenceLength(text, 0);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return out;
}

std::string printable(std::string_view name)
{
    const std::string text = validUtf8(name);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (ascii::isControl(text[i])) {
            out += '?';
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0080 to U+009F are encoded as C2 80 to C2 9F, so both bytes become one '?'. Valid
            // text makes a lower limit needless.
            out += '?';
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string simplified(std::string_view text)
{
    std::string out;
    bool blank = false;
    for (const char c : text) {
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            // The space waits for the next character, so " a \t b " gives "a b".
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

} // namespace remote
