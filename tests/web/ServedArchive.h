#pragma once
// What the server's tests share: one archive (tests/web/fixture), served by
// one real veldoran-web for the whole test program, on a session bus of the
// test's own where no logger runs, spoken to over real loopback connections.
// A test that needs a server of its own (another token file) starts one with
// WebServer over a home of its own.
//
// The tests run in Europe/Berlin (set by main before anything reads the
// zone), so that the server's local days are not UTC's.

#include "tests/support/bus/PrivateBus.h"
#include "tests/web/WebServer.h"
#include "tests/web/fixture/WebArchive.h"
#include "tests/support/PrivateHome.h"

#include <httplib.h>
#include <gtest/gtest.h>

#include <QJsonDocument>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace webtest {

class ServedArchive : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    // Fails the test at once when the archive or its server could not be made.
    void SetUp() override;

    static const WebArchive& archive();
    static WebServer& server();
    static PrivateBus& bus();
    static const QProcessEnvironment& environment();
    // The token the server made at its first start (its file).
    static const std::string& token();
    // A folder for the clips the tests make with veldoran-clip.
    static std::filesystem::path work();

    // A client of the server over loopback, sending paths as given.
    static std::unique_ptr<httplib::Client> client();
    // GET of `path` with the token, through a client of its own.
    static httplib::Result get(const std::string& path, httplib::Headers more = {});
    // The header that carries the token, and others beside it.
    static httplib::Headers withToken(httplib::Headers more = {});

    // "/audio?from=...&to=..." of local times ("2027-01-01 10:28:30") and
    // what follows ("&format=flac").
    static std::string audioPath(const std::string& from, const std::string& to, const std::string& more = {});
    // The clip veldoran-clip writes of the same range (local times), its bytes,
    // gaps and all.
    static std::string clipOf(const std::string& from, const std::string& to, const std::string& format = "wav");
    // The server still answers a request with the token.
    static bool answers();
};

// `text` with every byte outside A-Z a-z 0-9 -._~ as %XX, as a query value.
std::string percentEncoded(const std::string& text);
// A JSON body; a null document when it is not JSON.
QJsonDocument jsonOf(const std::string& body);

} // namespace webtest
