// The two secrets veldoran-web keeps, the access token and the HTTPS private
// key: never used when others could have read them or put them there, and
// over HTTPS every answer keeps the browser on HTTPS.

#include "tests/support/TempFolder.h"
#include "tests/web/ServedArchive.h"

#include <fstream>
#include <regex>

#include <sys/stat.h>
#include <unistd.h>

namespace webtest {
namespace {

namespace fs = std::filesystem;

const std::string kGoodToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

mode_t modeOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

struct UnsafeTokenPlace {
    const char* name;
    mode_t folderMode;
    bool tokenIsALink; // to a good token file elsewhere
    std::string words; // what the refusal says
};

class TokenPlaceRefusal : public ::testing::TestWithParam<UnsafeTokenPlace> {};

// A token others could have put in place (a folder others may write, a link
// to a file anywhere) is never used nor made again.
TEST_P(TokenPlaceRefusal, theServerRefusesToStartAndLeavesTheTokenAsItIs)
{
    const UnsafeTokenPlace& place = GetParam();
    testsupport::TempFolder home("web-token-place");
    PrivateBus bus;
    const fs::path file = home.path() / ".config/veldoran/web-token";
    const fs::path elsewhere = home.path() / "elsewhere-token";
    fs::create_directories(file.parent_path());
    std::ofstream(place.tokenIsALink ? elsewhere : file) << kGoodToken << "\n";
    ASSERT_EQ(::chmod((place.tokenIsALink ? elsewhere : file).c_str(), 0600), 0);
    if (place.tokenIsALink)
        fs::create_symlink(elsewhere, file);
    ASSERT_EQ(::chmod(file.parent_path().c_str(), place.folderMode), 0);

    const QProcessEnvironment env = programEnvironment(home.path(), bus.address());
    for (const QStringList& arguments : {QStringList{"--show-token"}, QStringList{"--listen", "127.0.0.1:0"}}) {
        const ProgramRun run = runWeb(arguments, env);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(' ').toStdString() << ": " << run.out << run.err;
        EXPECT_EQ(run.out.find(kGoodToken), std::string::npos) << "the token printed: " << run.out;
        EXPECT_NE(run.err.find(place.words), std::string::npos) << run.err;
        EXPECT_EQ(fs::is_symlink(file), place.tokenIsALink);
        EXPECT_EQ(testsupport::readFile(file), kGoodToken + "\n");
        EXPECT_EQ(modeOf(file.parent_path()), place.folderMode);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, TokenPlaceRefusal,
    ::testing::Values(UnsafeTokenPlace{"folder_writable_by_all", 0777, false, "may be written by others (mode 0777)"},
                      UnsafeTokenPlace{"folder_writable_by_the_group", 0770, false,
                                       "may be written by others (mode 0770)"},
                      UnsafeTokenPlace{"token_is_a_symbolic_link", 0700, true, "web-token is a symbolic link"}),
    [](const auto& info) { return std::string(info.param.name); });

// A home whose Veldoran.ini names a self-signed certificate and its key,
// made by openssl.
struct HttpsHome {
    testsupport::TempFolder home{"web-https"};
    fs::path certificate = home.path() / "certificate.pem";
    fs::path key = home.path() / "key.pem";
    std::string problem;

    HttpsHome()
    {
        const int made = QProcess::execute(
            "openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                        "-keyout", QString::fromStdString(key.string()), "-out",
                        QString::fromStdString(certificate.string()), "-days", "1", "-subj", "/CN=127.0.0.1",
                        "-addext", "subjectAltName=IP:127.0.0.1"});
        if (made != 0)
            problem = "openssl made no certificate (" + std::to_string(made) + ")";
        fs::create_directories(home.path() / ".config/Veldoran");
        std::ofstream(home.path() / ".config/Veldoran/Veldoran.ini")
            << "[Web]\nCertificate=" << certificate.string() << "\nKey=" << key.string() << "\n";
    }
};

TEST(Https, aPrivateKeyThatOthersMayReadOrWriteIsRefused)
{
    HttpsHome https;
    ASSERT_EQ(https.problem, "");
    PrivateBus bus;
    const QProcessEnvironment env = programEnvironment(https.home.path(), bus.address());
    for (const mode_t mode : {0644, 0640, 0620}) {
        ASSERT_EQ(::chmod(https.key.c_str(), mode), 0);
        const ProgramRun run = runWeb({"--listen", "127.0.0.1:0"}, env);
        char modeText[8];
        std::snprintf(modeText, sizeof modeText, "%04o", unsigned(mode));
        EXPECT_EQ(run.exitCode, 2) << modeText << ": " << run.out << run.err;
        EXPECT_NE(run.err.find("[Web] Key=" + https.key.string() + " may be read or written by others (mode " +
                               modeText + ")"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST(Https, everyAnswerOverHttpsKeepsTheBrowserOnHttps)
{
    HttpsHome https;
    ASSERT_EQ(https.problem, "");
    ASSERT_EQ(::chmod(https.key.c_str(), 0600), 0);
    PrivateBus bus;
    WebServer server(https.home.path(), programEnvironment(https.home.path(), bus.address()));
    ASSERT_EQ(server.start({"--listen", "127.0.0.1:0"}), "");
    EXPECT_TRUE(server.url().starts_with("https://127.0.0.1:")) << server.url();

    httplib::SSLClient client("127.0.0.1", server.port());
    client.enable_server_certificate_verification(false);
    for (const char* path : {"/login", "/api/days", "/no-such-page"}) {
        const httplib::Result answer = client.Get(path);
        ASSERT_TRUE(answer) << path << ": " << httplib::to_string(answer.error());
        EXPECT_EQ(answer->get_header_value("Strict-Transport-Security"), "max-age=31536000")
            << path << " " << answer->status;
    }
}

} // namespace
} // namespace webtest
