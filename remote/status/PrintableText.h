#pragma once
// Texts as veldoran-dde sends and prints them: what the bus can carry (valid
// UTF-8) and what keeps one line one line (no control characters). Plain C++,
// no toolkit: the client links only the bus library.

#include <string>
#include <string_view>

namespace remote {

// The text as the bus can carry it: valid UTF-8, each byte that is not part of
// a valid sequence replaced by U+FFFD. An argument in another encoding is then
// no command the program knows, as it was not one before.
std::string validUtf8(std::string_view text);

// The text made valid UTF-8 as above, with each control character (C0, DEL and
// C1), which would break the one line, shown as '?'.
std::string printable(std::string_view text);

// Blanks of any kind at either end removed, runs of them inside made one space.
std::string simplified(std::string_view text);

} // namespace remote
