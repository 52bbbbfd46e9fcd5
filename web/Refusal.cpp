/*
 * Sets the status and a plain-text body, made printable before its closing newline is added.
 */
#include "web/Refusal.h"

#include "remote/status/PrintableText.h"

#include <httplib.h>

namespace web {

void refuse(httplib::Response& response, int status, const std::string& line)
{
    response.status = status;
    response.set_content(remote::printable(line) + "\n", kPlainText);
}

} // namespace web
