#pragma once
// The access token of veldoran-web: the one secret that every request but the
// login page's must carry.
//
// It lives in $XDG_CONFIG_HOME/veldoran/web-token (~/.config/veldoran/...):
// 64 lowercase hexadecimal characters (32 bytes of getrandom), made at the
// first start with mode 0600 (the folder 0700 when it is made). A file that
// group or others may read or write, that another user owns, that is a
// symbolic link, that lies in a folder another user owns or others may
// write, or that holds anything but such a token (a line end after it is
// allowed), is refused with the reason and never used nor rewritten: a token
// that others could have read or put there is no secret, and the operator
// must decide what to do with it.
//
// Nothing here prints the token; only --show-token does.

#include <string>
#include <string_view>

namespace web {

inline constexpr std::size_t kTokenLength = 64;

// $XDG_CONFIG_HOME/veldoran/web-token.
std::string tokenPath();

struct TokenReading {
    bool ok = false;
    std::string token;  // when ok
    std::string error;  // why not, one line naming the file
};

// The token of the file at `path`, made first when there is none. Two
// programs starting at once make one token, and after a crash the file is
// there whole or not at all (files::createFile).
TokenReading loadOrMakeToken(const std::string& path);

// True when `given` is the token, compared in a time that does not depend on
// where they differ.
bool isToken(std::string_view given, std::string_view token);

} // namespace web
