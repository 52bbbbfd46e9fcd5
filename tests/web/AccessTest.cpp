// Who may read the archive: the access token on every route but the login
// page's, in a header or the login's cookie and never in a query string; the
// token file the server makes and the ones it refuses; an access log that
// never holds the token.

#include "tests/support/TempFolder.h"
#include "tests/support/TestNames.h"
#include "tests/web/RawConnection.h"
#include "tests/web/ServedArchive.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <vector>

#include <sys/stat.h>

namespace webtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What every answer carries, a refusal too.
void expectCommonHeaders(const httplib::Response& answer, const std::string& what)
{
    EXPECT_EQ(answer.get_header_value("X-Content-Type-Options"), "nosniff") << what;
    EXPECT_EQ(answer.get_header_value("Referrer-Policy"), "no-referrer") << what;
    EXPECT_EQ(answer.get_header_value("X-Frame-Options"), "DENY") << what;
    EXPECT_NE(answer.get_header_value("Content-Security-Policy").find("default-src 'self'"), std::string::npos)
        << what;
}

// The routes that need the token ("?" is followed by the query).
const char* const kGuardedRoutes[] = {
    "/", "/app.js", "/strip.js", "/app.css", "/api/days", "/api/day?date=2027-01-01", "/api/status", "/events",
    "/audio?from=2027-01-01%2010%3A00%3A00&to=%2B1m", "/no-such-route",
};

struct Credentials {
    const char* name;
    // The header sent, "" for none; TOKEN is the server's token.
    const char* header;
    const char* value;
    // Added to the route's query.
    const char* query;
};

const Credentials kRefused[] = {
    {"none", "", "", ""},
    {"wrong_bearer", "Authorization", "Bearer 0000000000000000000000000000000000000000000000000000000000000000", ""},
    {"bearer_without_token", "Authorization", "Bearer ", ""},
    {"token_as_basic", "Authorization", "Basic TOKEN", ""},
    {"token_in_query", "", "", "token=TOKEN"},
    {"access_token_in_query", "", "", "access_token=TOKEN"},
    {"wrong_cookie", "Cookie", "veldoran_token=ffff", ""},
    {"token_in_another_cookie", "Cookie", "other=TOKEN", ""},
    // A player whose cookie ran out asks a range: the refusal is whole.
    {"none_with_a_range", "Range", "bytes=0-3", ""},
    {"none_with_a_range_that_cannot_be_read", "Range", "bytes=10-5", ""},
};

std::string withTheToken(std::string text, const std::string& token)
{
    for (std::size_t at; (at = text.find("TOKEN")) != std::string::npos;)
        text.replace(at, 5, token);
    return text;
}

std::string routeWith(const std::string& route, const std::string& query)
{
    if (query.empty())
        return route;
    return route + (route.find('?') == std::string::npos ? "?" : "&") + query;
}

class TokenRefusal : public ServedArchive, public ::testing::WithParamInterface<Credentials> {};

TEST_P(TokenRefusal, everyRouteButTheLoginPageIsRefused)
{
    const Credentials& credentials = GetParam();
    for (const char* route : kGuardedRoutes) {
        const std::string path = routeWith(route, withTheToken(credentials.query, token()));
        httplib::Headers headers;
        if (*credentials.header)
            headers.emplace(credentials.header, withTheToken(credentials.value, token()));
        const httplib::Result answer = client()->Get(path, headers);
        ASSERT_TRUE(answer) << path << ": " << httplib::to_string(answer.error());
        if (std::string(route) == "/") {
            EXPECT_EQ(answer->status, 303) << path;
            EXPECT_EQ(answer->get_header_value("Location"), "/login") << path;
        } else {
            EXPECT_EQ(answer->status, 401) << path;
            EXPECT_EQ(answer->get_header_value("WWW-Authenticate"), "Bearer") << path;
            EXPECT_EQ(answer->body.find(token()), std::string::npos) << path;
            EXPECT_EQ(answer->body.rfind("this needs the access token", 0), 0u) << path << ": " << answer->body;
            EXPECT_FALSE(answer->has_header("Content-Range")) << path;
        }
        expectCommonHeaders(*answer, path);
    }
}

INSTANTIATE_TEST_SUITE_P(Credentials, TokenRefusal, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServedArchive, theTokenInAHeaderOrTheLoginCookieOpensEveryRoute)
{
    struct Route {
        const char* path;
        int status;
    };
    const Route routes[] = {
        {"/", 200}, {"/app.js", 200}, {"/app.css", 200}, {"/api/days", 200}, {"/api/status", 200},
        {"/no-such-route", 404}, {"/no-such-module.js", 404},
    };
    const httplib::Headers ways[] = {
        {{"Authorization", "Bearer " + token()}},
        {{"Cookie", "veldoran_token=" + token()}},
        {{"Cookie", "theme=dark; veldoran_token=" + token()}},
        // A stale cookie of the same name (another path's, an older login's)
        // comes first.
        {{"Cookie", "veldoran_token=0123; veldoran_token=" + token()}},
    };
    for (const httplib::Headers& way : ways)
        for (const Route& route : routes) {
            const httplib::Result answer = client()->Get(route.path, way);
            ASSERT_TRUE(answer) << route.path;
            EXPECT_EQ(answer->status, route.status) << route.path << " with " << way.begin()->first;
            EXPECT_EQ(answer->get_header_value("Cache-Control"), "no-store") << route.path;
            expectCommonHeaders(*answer, route.path);
        }
    // Only audio is served in ranges, whatever httplib says of a HEAD.
    for (const char* path : {"/api/days", "/app.js"})
        for (const bool head : {false, true}) {
            const httplib::Result answer = head ? client()->Head(path, withToken()) : client()->Get(path, withToken());
            ASSERT_TRUE(answer) << path;
            EXPECT_EQ(answer->get_header_value("Accept-Ranges"), "none") << (head ? "HEAD " : "GET ") << path;
        }
}

// The page's script is app.js and the modules it imports by relative URL
// ("./strip.js"): each one the browser loads is served as a script to the
// token, and to nobody without it.
TEST_F(ServedArchive, everyModuleOfThePageScriptIsServedAsAScriptWithTheTokenOnly)
{
    const std::regex importFrom(R"re(import\s[^;]*?from\s+"\./([a-z][a-z0-9-]*\.js)")re");
    std::set<std::string> seen {"app.js"};
    std::vector<std::string> next {"app.js"};
    while (!next.empty()) {
        const std::string path = "/" + next.back();
        next.pop_back();
        const httplib::Result answer = get(path);
        ASSERT_TRUE(answer) << path;
        ASSERT_EQ(answer->status, 200) << path << ": " << answer->body;
        EXPECT_EQ(answer->get_header_value("Content-Type"), "text/javascript; charset=utf-8") << path;
        const httplib::Result refused = client()->Get(path);
        ASSERT_TRUE(refused) << path;
        EXPECT_EQ(refused->status, 401) << path;
        const std::string& script = answer->body;
        for (std::sregex_iterator it(script.begin(), script.end(), importFrom), end; it != end; ++it)
            if (seen.insert((*it)[1]).second)
                next.push_back((*it)[1]);
    }
    EXPECT_GT(seen.size(), 1u) << "app.js imports none of the page's modules";
}

TEST_F(ServedArchive, theLoginPageIsOpenToAll)
{
    for (const char* path : {"/login", "/login.css"}) {
        const httplib::Result answer = client()->Get(path);
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, 200) << path;
        EXPECT_EQ(answer->body.find(token()), std::string::npos) << path;
        expectCommonHeaders(*answer, path);
    }
}

TEST_F(ServedArchive, loginWithTheTokenSetsAStrictHttpOnlyCookieThatOpensThePage)
{
    const httplib::Result answer = client()->Post("/login", "token=" + token(), "application/x-www-form-urlencoded");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 303);
    EXPECT_EQ(answer->get_header_value("Location"), "/");
    const std::string cookie = answer->get_header_value("Set-Cookie");
    EXPECT_EQ(cookie.rfind("veldoran_token=" + token() + ";", 0), 0u) << cookie;
    for (const char* part : {"; Path=/", "; HttpOnly", "; SameSite=Strict", "; Max-Age=2592000"})
        EXPECT_NE(cookie.find(part), std::string::npos) << cookie << " lacks " << part;

    const std::string value = cookie.substr(0, cookie.find(';'));
    const httplib::Result page = client()->Get("/", {{"Cookie", value}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
}

TEST_F(ServedArchive, loginWithAWrongTokenSaysSoAndSetsNoCookie)
{
    struct Attempt {
        const char* name;
        std::string path;
        std::string body;
        int status;
    };
    const Attempt attempts[] = {
        {"wrong token", "/login", "token=" + std::string(64, '0'), 401},
        {"empty token", "/login", "token=", 401},
        {"no token field", "/login", "password=" + token(), 400},
        {"the token in the query", "/login?token=" + token(), "token=" + token(), 400},
    };
    for (const Attempt& attempt : attempts) {
        const httplib::Result answer =
            client()->Post(attempt.path, attempt.body, "application/x-www-form-urlencoded");
        ASSERT_TRUE(answer) << attempt.name;
        EXPECT_EQ(answer->status, attempt.status) << attempt.name;
        EXPECT_FALSE(answer->has_header("Set-Cookie")) << attempt.name;
        if (attempt.status == 401) {
            EXPECT_NE(answer->body.find("That is not the access token."), std::string::npos) << attempt.name;
        }
    }
}

TEST_F(ServedArchive, showTokenPrintsTheTokenTheServerTakesFromItsPrivateFile)
{
    const ProgramRun run = runWeb({"--show-token"}, environment());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, token() + "\n");
    EXPECT_TRUE(std::regex_match(token(), std::regex("[0-9a-f]{64}"))) << token();
    struct stat file {};
    ASSERT_EQ(::stat((archive().home / ".config/veldoran/web-token").c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 07777, 0600u);
    const httplib::Result answer = client()->Get("/api/days", {{"Authorization", "Bearer " + run.out.substr(0, 64)}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
}

struct BadTokenFile {
    const char* name;
    std::string text;
    mode_t mode;
};

class TokenFileRefusal : public ::testing::TestWithParam<BadTokenFile> {};

// A token file others could read or change, or that holds no token, is never
// used nor made again: both the server and --show-token end with a reason.
TEST_P(TokenFileRefusal, theServerRefusesToStartAndLeavesTheFileAlone)
{
    const BadTokenFile& bad = GetParam();
    testsupport::TempFolder home("web-token");
    PrivateBus bus;
    const fs::path file = home.path() / ".config/veldoran/web-token";
    fs::create_directories(file.parent_path());
    fs::permissions(file.parent_path(), fs::perms::owner_all);
    std::ofstream(file) << bad.text;
    ASSERT_EQ(::chmod(file.c_str(), bad.mode), 0);
    const QProcessEnvironment env = programEnvironment(home.path(), bus.address());
    for (const QStringList& arguments : {QStringList{"--show-token"}, QStringList{"--listen", "127.0.0.1:0"}}) {
        const ProgramRun run = runWeb(arguments, env);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(' ').toStdString() << ": " << run.out << run.err;
        EXPECT_FALSE(std::regex_search(run.out, std::regex("[0-9a-fA-F]{32}"))) << "a token printed: " << run.out;
        EXPECT_NE(run.err.find("web-token"), std::string::npos) << "the reason names the file: " << run.err;
        EXPECT_EQ(testsupport::readFile(file), bad.text);
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, bad.mode);
    }
}

const std::string kGoodToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

INSTANTIATE_TEST_SUITE_P(
    Files, TokenFileRefusal,
    ::testing::Values(BadTokenFile{"readable_by_all", kGoodToken + "\n", 0644},
                      BadTokenFile{"readable_by_the_group", kGoodToken + "\n", 0640},
                      BadTokenFile{"writable_by_the_group", kGoodToken + "\n", 0620},
                      BadTokenFile{"too_short", kGoodToken.substr(0, 32) + "\n", 0600},
                      BadTokenFile{"not_hex", std::string(64, 'z') + "\n", 0600},
                      BadTokenFile{"upper_case_hex", "0123456789ABCDEF" + kGoodToken.substr(16) + "\n", 0600},
                      BadTokenFile{"empty", "", 0600}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServedArchive, theAccessLogNamesEachRequestAndNeverItsToken)
{
    const std::string cookie = "veldoran_token=" + token();
    const httplib::Headers ways[] = {{{"Authorization", "Bearer " + token()}}, {{"Cookie", cookie}}, {}};
    for (const httplib::Headers& way : ways) {
        for (const std::string& path : {std::string("/api/days"), "/api/days?token=" + token(),
                                        audioPath("2027-01-01 10:00:00", "+1s") + "&token=" + token()}) {
            const httplib::Result answer = client()->Get(path, way);
            ASSERT_TRUE(answer) << path;
        }
    }
    const httplib::Result ranged = client()->Get(audioPath("2027-01-01 10:00:00", "2027-01-01 10:00:01"),
                                                 withToken({httplib::make_range_header({{0, 99}})}));
    ASSERT_TRUE(ranged);
    EXPECT_EQ(ranged->status, 206);
    // A HEAD sends no bytes, and its line names none.
    const httplib::Result head = client()->Head(audioPath("2027-01-01 10:00:00", "2027-01-01 10:00:02"), withToken());
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    ASSERT_TRUE(server().running());
    const std::string log = server().errorText();
    EXPECT_EQ(log.find(token()), std::string::npos) << "the token is in the access log";
    EXPECT_EQ(log.find(token().substr(0, 16)), std::string::npos) << "a part of the token is in the access log";
    EXPECT_NE(log.find("GET /api/days 200\n"), std::string::npos) << log.substr(0, 2000);
    EXPECT_NE(log.find("GET /api/days 401\n"), std::string::npos) << log.substr(0, 2000);
    EXPECT_NE(log.find("GET /audio 206 from 2027-01-01 10:00:00.000 to 2027-01-01 10:00:01.000 bytes 0-99 (100 bytes)\n"),
              std::string::npos)
        << log.substr(0, 2000);
    EXPECT_NE(log.find("HEAD /audio 200 from 2027-01-01 10:00:00.000 to 2027-01-01 10:00:02.000\n"), std::string::npos)
        << log.substr(0, 2000);
    EXPECT_EQ(log.find('?'), std::string::npos) << "a query string is in the access log";
}

// Whatever a path holds once decoded (a line break, a terminal's escape, a
// NUL), its request is one line of the access log: nobody, with the token or
// without, writes a line of his own into it.
TEST_F(ServedArchive, eachRequestIsOneLineOfTheAccessLogWhateverItsPathHolds)
{
    fs::create_directories(work() / "log-lines");
    WebServer own(work() / "log-lines", environment());
    ASSERT_EQ(own.start(), "");
    const std::string paths[] = {
        "/x%0AGET%20/audio%20206%20from%202027-01-02%2014:30:00.000%20to%202027-01-02%2015:30:00.000"
        "%20bytes%200-1023%20(1024%20bytes)",
        "/x%0D%0AGET%20/api/days%20200",
        "/x%1B%5B2J",
        "/x%00y",
    };
    for (const std::string& path : paths) {
        RawConnection connection(own.port());
        ASSERT_TRUE(connection.connected());
        connection.send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(statusOf(connection.receive(10s)), 401) << path;
    }
    const std::string log = own.errorText();
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(log.substr(at, end - at));
    EXPECT_EQ(lines.size(), std::size(paths)) << log;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("GET /x", 0), 0u) << line;
        EXPECT_EQ(line.substr(line.size() - 4), " 401") << line;
        EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
            << "a control character in the line: " << line;
    }
}

} // namespace
} // namespace webtest
