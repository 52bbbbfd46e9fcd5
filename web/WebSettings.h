#pragma once
// What veldoran-web is told: the [Web] section of the program's settings
// (Veldoran.ini), read only, and the command line's --listen over it.
//
//   [Web]
//   Listen=127.0.0.1:8740      HOST:PORT; HOST alone is port 8740;
//                              [::1]:8740 for an IPv6 address
//   Certificate=/path/cert.pem both set: HTTPS; one without the other, a
//   Key=/path/key.pem          file that cannot be read, or a key that group
//                              or others may read or write, is refused
//
// Nothing here opens a socket: the address is checked for its form only.

#include "platform/settings/SettingsStore.h"

#include <string>
#include <string_view>

namespace web {

inline constexpr const char* kWebSection = "Web";
inline constexpr const char* kListenKey = "Listen";
inline constexpr const char* kCertificateKey = "Certificate";
inline constexpr const char* kKeyKey = "Key";
inline constexpr int kDefaultPort = 8740;
inline constexpr const char* kDefaultListen = "127.0.0.1:8740";

struct ListenAddress {
    std::string host; // without brackets: "::1"
    int port = kDefaultPort; // 0: a free one
};

struct ListenReading {
    bool ok = false;
    ListenAddress address;
    std::string error; // why not ("the port is a number from 0 to 65535")
};

ListenReading readListen(std::string_view text);

struct WebSettings {
    ListenAddress listen;
    std::string certificate; // both empty: plain HTTP
    std::string key;
    bool tls() const { return !certificate.empty(); }
};

struct WebSettingsReading {
    bool ok = false;
    WebSettings settings;
    std::string error; // one line, naming the setting
};

// `listenOverride` (the command line's --listen) replaces Listen= when not
// empty.
WebSettingsReading readWebSettings(settings::SettingsStore& store, const std::string& listenOverride);

// "http://127.0.0.1:8740/", "https://[::1]:8740/".
std::string serverAddress(const ListenAddress& address, bool tls);

} // namespace web
