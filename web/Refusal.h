#pragma once
// The one form of every refusal and error veldoran-web answers with: one
// line of plain text saying what was wrong, printable whatever the request
// sent, so that it stays one line.

#include <string>

namespace httplib {
struct Response;
}

namespace web {

inline constexpr const char* kPlainText = "text/plain; charset=utf-8";

// `line` may quote what the request sent.
void refuse(httplib::Response& response, int status, const std::string& line);

} // namespace web
