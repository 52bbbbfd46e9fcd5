/*
 * Works out where the web server listens and which certificate and key it uses, and refuses
 * settings that cannot work. readWebSettings() picks the listen text, has readListen() split and
 * check it, then tests the two TLS files. Each failure returns early with an error text, and `ok`
 * turns true only at the end, so callers must look at it before using the rest. serverAddress()
 * goes the other way and builds a URL from a parsed address.
 */
#include "web/WebSettings.h"

#include "platform/ascii/AsciiText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace web {

namespace {

// Digits only, without sign or blanks. `port` is written only on success, so a caller's default
// survives a failure.
bool readPort(std::string_view text, int& port)
{
    // Five digits give at most 99999, so the sum below cannot overflow an int; 65536 to 99999 are
    // refused after the loop.
    if (text.empty() || text.size() > 5)
        return false;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value > 65535)
        return false;
    port = value;
    return true;
}

// Why the PEM file of `key` cannot be read, or "". The private key, like
// the access token, must be the owner's only: one that others could have
// read is no secret any more, and the operator must make a new one.
std::string unreadable(const std::string& key, const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string("[Web] ") + key + "=" + path + " cannot be read: " + std::strerror(errno);
    struct stat info {};
    // The mode is taken from the open descriptor, so it belongs to the very file that was opened.
    // The mask 0066 covers reading and writing by group and others: 0640 leaves 0040 and is
    // refused, 0600 leaves 0 and passes. Only the key is held to this, since a certificate is
    // public.
    const bool exposed = key == kKeyKey && ::fstat(fd, &info) == 0 && (info.st_mode & 0066) != 0;
    ::close(fd);
    if (exposed) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(info.st_mode & 07777));
        return std::string("[Web] ") + key + "=" + path + " may be read or written by others (mode " + mode
               + "); a private key must be its owner's only: chmod 600 it (or make a new one)";
    }
    return "";
}

} // namespace

ListenReading readListen(std::string_view text)
{
    ListenReading reading;
    std::string_view host = text;
    std::string_view port;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            reading.error = "an IPv6 address in brackets ends with ']'";
            return reading;
        }
        // For "[::1]:8740" the bracket closes at index 4, so the host is the 3 characters "::1"
        // and the rest is ":8740".
        host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                reading.error = "after ']' comes :PORT";
                return reading;
            }
            port = rest.substr(1);
            if (port.empty()) {
                reading.error = "no port after ':'";
                return reading;
            }
        }
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        // A first colon that is not also the last means at least two, as in "::1:8740", where
        // address and port cannot be told apart.
        if (text.find(':') != colon) {
            reading.error = "an IPv6 address goes in brackets, [::1]:8740";
            return reading;
        }
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        // Refused here because further down an empty port means that none was given, and the
        // default would silently take its place.
        if (port.empty()) {
            reading.error = "no port after ':'";
            return reading;
        }
    }
    // Catches an empty text, ":8740" and "[]".
    if (host.empty()) {
        reading.error = "HOST:PORT, such as 127.0.0.1:8740";
        return reading;
    }
    // A colon can get this far only from inside brackets, as the other branch has split the text
    // at its single one.
    for (const char c : host)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' || c == ':' || c == '_' || c == '%')) {
            reading.error = "HOST:PORT, such as 127.0.0.1:8740";
            return reading;
        }
    reading.address.host = std::string(host);
    reading.address.port = kDefaultPort;
    if (!port.empty() && !readPort(port, reading.address.port)) {
        reading.error = "the port is a number from 0 to 65535";
        return reading;
    }
    reading.ok = true;
    return reading;
}

WebSettingsReading readWebSettings(settings::SettingsStore& store, const std::string& listenOverride)
{
    WebSettingsReading reading;
    // Trimmed first, so that a setting of blanks alone counts as unset and the default applies.
    // The override is taken as it stands.
    const std::string configured = std::string(ascii::trim(store.getSetting(kWebSection, kListenKey), ascii::kWhitespace));
    const std::string listen = !listenOverride.empty() ? listenOverride
                               : !configured.empty()    ? configured
                                                        : std::string(kDefaultListen);
    const ListenReading address = readListen(listen);
    if (!address.ok) {
        reading.error = (!listenOverride.empty() ? std::string("--listen ") : std::string("[Web] Listen=")) + listen
                        + ": " + address.error;
        return reading;
    }
    reading.settings.listen = address.address;
    reading.settings.certificate = std::string(ascii::trim(store.getSetting(kWebSection, kCertificateKey), ascii::kWhitespace));
    reading.settings.key = std::string(ascii::trim(store.getSetting(kWebSection, kKeyKey), ascii::kWhitespace));
    const bool certificate = !reading.settings.certificate.empty();
    const bool key = !reading.settings.key.empty();
    // WebSettings::tls() looks at the certificate alone, so it is right only while both are set or
    // neither is.
    if (certificate != key) {
        reading.error = std::string("[Web] ") + (certificate ? "Certificate= is set without Key="
                                                             : "Key= is set without Certificate=")
                        + ": HTTPS needs both, plain HTTP neither";
        return reading;
    }
    if (certificate) {
        // The certificate comes first, so its problem is the one reported when both files have
        // one.
        for (const auto& [name, path] : {std::pair<std::string, std::string>(kCertificateKey, reading.settings.certificate),
                                         std::pair<std::string, std::string>(kKeyKey, reading.settings.key)})
            if (const std::string why = unreadable(name, path); !why.empty()) {
                reading.error = why;
                return reading;
            }
    }
    reading.ok = true;
    return reading;
}

std::string serverAddress(const ListenAddress& address, bool tls)
{
    // The host is stored without brackets; an IPv6 address needs them back, or its colons would
    // run into the port's.
    const bool v6 = address.host.find(':') != std::string::npos;
    return std::string(tls ? "https" : "http") + "://" + (v6 ? "[" + address.host + "]" : address.host) + ":"
           + std::to_string(address.port) + "/";
}

} // namespace web
