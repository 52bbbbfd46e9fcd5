#include "tests/web/ServedArchive.h"

#include "tests/support/TempFolder.h"
#include "tests/support/PrivateHome.h"

#include <fstream>
#include <iterator>
#include <optional>

namespace webtest {
namespace {

namespace fs = std::filesystem;

struct Shared {
    testsupport::TempFolder folder{"web"};
    WebArchive archive;
    PrivateBus bus;
    QProcessEnvironment env;
    std::unique_ptr<WebServer> server;
    std::string token;
    std::string problem;
    int clips = 0;
};
Shared* shared = nullptr;

std::string setUp(Shared& s)
{
    s.archive = makeWebArchive(s.folder.path() / "home");
    if (!s.archive.problem.empty())
        return "the archive: " + s.archive.problem;
    if (s.bus.address().isEmpty())
        return "no private bus: " + s.bus.error().toStdString();
    fs::create_directories(s.folder.path() / "work");
    s.env = programEnvironment(s.archive.home, s.bus.address());
    s.server = std::make_unique<WebServer>(s.folder.path(), s.env);
    if (std::string problem = s.server->start(); !problem.empty())
        return problem;
    s.token = testsupport::readFile(s.archive.home / ".config/veldoran/web-token");
    while (!s.token.empty() && s.token.back() == '\n')
        s.token.pop_back();
    if (s.token.empty())
        return "the server made no token file";
    return {};
}

// The server and its archive serve every test suite of the program; they go
// when the last has run, while the Qt application still stands.
class SharedEnd : public ::testing::Environment {
public:
    void TearDown() override
    {
        delete shared;
        shared = nullptr;
    }
};
::testing::Environment* const kSharedEnd = ::testing::AddGlobalTestEnvironment(new SharedEnd);

} // namespace

void ServedArchive::SetUpTestSuite()
{
    if (shared)
        return;
    shared = new Shared;
    shared->problem = setUp(*shared);
}

void ServedArchive::SetUp()
{
    ASSERT_TRUE(shared->problem.empty()) << shared->problem;
}

const WebArchive& ServedArchive::archive() { return shared->archive; }
WebServer& ServedArchive::server() { return *shared->server; }
PrivateBus& ServedArchive::bus() { return shared->bus; }
const QProcessEnvironment& ServedArchive::environment() { return shared->env; }
const std::string& ServedArchive::token() { return shared->token; }
fs::path ServedArchive::work() { return shared->folder.path() / "work"; }

std::unique_ptr<httplib::Client> ServedArchive::client()
{
    auto made = std::make_unique<httplib::Client>("127.0.0.1", shared->server->port());
    made->set_url_encode(false);
    made->set_connection_timeout(10);
    made->set_read_timeout(60);
    made->set_write_timeout(60);
    return made;
}

httplib::Headers ServedArchive::withToken(httplib::Headers more)
{
    more.emplace("Authorization", "Bearer " + shared->token);
    return more;
}

std::string ServedArchive::audioPath(const std::string& from, const std::string& to, const std::string& more)
{
    return "/audio?from=" + percentEncoded(from) + "&to=" + percentEncoded(to) + more;
}

std::string ServedArchive::clipOf(const std::string& from, const std::string& to, const std::string& format)
{
    const fs::path file = work() / ("clip-" + std::to_string(++shared->clips) + "." + format);
    const ProgramRun run = runClip({"--output", QString::fromStdString(file.string()), "--format",
                                    QString::fromStdString(format), QString::fromStdString(from),
                                    QString::fromStdString(to)},
                                   shared->env);
    // 3: the clip is whole, with its gaps as silence.
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 3) << "veldoran-clip " << from << " " << to << ": " << run.err;
    return testsupport::readFile(file);
}

httplib::Result ServedArchive::get(const std::string& path, httplib::Headers more)
{
    return client()->Get(path, withToken(std::move(more)));
}

bool ServedArchive::answers()
{
    const httplib::Result result = get("/api/days");
    return result && result->status == 200;
}

std::string percentEncoded(const std::string& text)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += char(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

QJsonDocument jsonOf(const std::string& body)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(body));
}

} // namespace webtest
