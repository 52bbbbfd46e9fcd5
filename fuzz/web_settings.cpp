// What veldoran-web reads before it listens: the [Web] Listen= setting reads
// as a host and a port from 0 to 65535 that the server's address gives back
// as themselves, or is refused with words; the access token file is taken
// only when it holds a token of 64 lowercase hexadecimal characters, is
// otherwise refused with words naming the file, and is never rewritten.
//
// The input is the Listen= text, then after a line end the token file's bytes.

#include "fuzz/FuzzCheck.h"
#include "web/AccessToken.h"
#include "web/WebSettings.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace {

void writeFile(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void checkListen(std::string_view text)
{
    const web::ListenReading reading = web::readListen(text);
    FUZZ_CHECK(reading.ok == reading.error.empty());
    if (!reading.ok)
        return;
    FUZZ_CHECK(!reading.address.host.empty());
    FUZZ_CHECK(reading.address.port >= 0 && reading.address.port <= 65535);
    // "http://HOST:PORT/" read back without its scheme and slash: the same
    // host and port.
    const std::string address = web::serverAddress(reading.address, false);
    const std::string_view scheme = "http://";
    FUZZ_CHECK(address.compare(0, scheme.size(), scheme) == 0 && address.back() == '/');
    const web::ListenReading again =
        web::readListen(std::string_view(address).substr(scheme.size(), address.size() - scheme.size() - 1));
    FUZZ_CHECK(again.ok);
    FUZZ_CHECK(again.address.host == reading.address.host);
    FUZZ_CHECK(again.address.port == reading.address.port);
}

bool isTokenText(std::string_view text)
{
    if (text.size() != web::kTokenLength)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

void checkTokenFile(std::string_view bytes)
{
    static const std::string path = fuzzcheck::scratchFolder() + "/web-token";
    writeFile(path, bytes);
    // Mode 0600, as the program makes it: the bytes alone decide.
    ::chmod(path.c_str(), 0600);
    const web::TokenReading reading = web::loadOrMakeToken(path);
    FUZZ_CHECK(reading.ok == reading.error.empty());
    FUZZ_CHECK(fileBytes(path) == bytes);
    if (!reading.ok) {
        FUZZ_CHECK(reading.error.find(path) != std::string::npos);
        return;
    }
    FUZZ_CHECK(isTokenText(reading.token));
    FUZZ_CHECK(bytes == reading.token || bytes == reading.token + "\n");
    FUZZ_CHECK(web::isToken(reading.token, reading.token));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t end = input.find('\n');
    checkListen(input.substr(0, end));
    checkTokenFile(end == std::string_view::npos ? std::string_view() : input.substr(end + 1));
    return 0;
}
