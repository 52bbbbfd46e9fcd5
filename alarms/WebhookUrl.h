#pragma once
// The receiver of the alarms' webhook, as the settings give it: which URLs are
// taken, and how one is shown in a line of the debug channel.
//
// A URL is taken when libcurl's URL parser reads it whole, its scheme is http
// or https and it names a host. Nothing is looked up or connected to: a
// receiver that cannot be reached is the sender's to report, when it tries.
//
// A URL may carry secrets: a user and password before the host, a token in its
// query or fragment. No line shows them: shownUrl() cuts them out, and every
// line of the webhook that names a URL names it so.

#include <string>
#include <string_view>

namespace alarms {

struct CheckedUrl {
    // The URL as libcurl reads it (scheme and host in lower case), "" when refused.
    std::string url;
    // Why it was refused, in a few words ("the scheme is ftp, not http or https").
    std::string problem;
};

CheckedUrl checkWebhookUrl(const std::string& url);

// `url` without its user and password, its query and its fragment, with every
// control character shown as '?': "https://monitor.example.org/veldoran" for
// "https://ops:secret@monitor.example.org/veldoran?token=abc". Any text is
// taken, a URL that was refused too.
std::string shownUrl(std::string_view url);

} // namespace alarms
