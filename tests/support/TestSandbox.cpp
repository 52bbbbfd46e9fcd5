/*
 * Gives a test process private home and XDG folders, and on request a private sound server or ALSA
 * configuration, by changing environment variables. These have to be set before the code under
 * test reads them. Failures to make the folder or start the server leave their reason in problem_.
 */
#include "tests/support/TestSandbox.h"

#include "tests/support/ShellQuote.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// Takes over the lines the script prints: export NAME='VALUE'
void exportLines(const std::string& text)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::string prefix = "export ";
        const auto equals = line.find("='");
        // For export A='xy', `equals` is 8, so the name is 1 character from 7 and the value 13 - 8
        // - 3 = 2 characters from 10. Testing the prefix first keeps back() off an empty line.
        if (line.rfind(prefix, 0) != 0 || equals == std::string::npos || line.back() != '\'')
            continue;
        const std::string name = line.substr(prefix.size(), equals - prefix.size());
        const std::string value = line.substr(equals + 2, line.size() - equals - 3);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
}

} // namespace

TestSandbox::TestSandbox(const std::string& name)
    : folder_(name, {}, problem_)
{
    if (folder().empty())
        return;
    // Mode 0700 is what the XDG specification demands of XDG_RUNTIME_DIR; create_directories alone
    // would leave it to the umask.
    const auto privateFolder = [this](const char* variable, const char* sub) {
        const fs::path path = folder() / sub;
        fs::create_directories(path);
        ::chmod(path.c_str(), 0700);
        ::setenv(variable, path.c_str(), 1);
    };
    privateFolder("HOME", "home");
    privateFolder("XDG_CONFIG_HOME", "config");
    privateFolder("XDG_DATA_HOME", "data");
    privateFolder("XDG_STATE_HOME", "state");
    privateFolder("XDG_CACHE_HOME", "cache");
    privateFolder("XDG_RUNTIME_DIR", "runtime");
}

TestSandbox::~TestSandbox()
{
    // Only a server started here is stopped, and before the members go, while the sandbox folder
    // still exists.
    if (startedServer_) {
        const std::string stop = shellQuote(VELDORAN_SOUND_SERVER_SCRIPT) + " stop " +
                                 shellQuote((folder() / "sound").string()) + " >/dev/null 2>&1";
        [[maybe_unused]] const int status = std::system(stop.c_str());
    }
}


bool TestSandbox::startSoundServer()
{
    if (folder().empty())
        return false;
    const char* server = std::getenv("PULSE_SERVER");
    // A server named by the environment is used as it is, and a second call starts nothing new.
    if ((server && *server) || startedServer_)
        return true;
    const std::string start = shellQuote(VELDORAN_SOUND_SERVER_SCRIPT) + " start " +
                              shellQuote((folder() / "sound").string()) + " 2>&1";
    FILE* out = ::popen(start.c_str(), "r");
    if (!out) {
        problem_ = "cannot run scripts/sound-server.sh";
        return false;
    }
    std::string text;
    char chunk[512];
    // Reads to the end before pclose, so the script's messages are at hand if its status is not 0.
    while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, out))
        text.append(chunk, n);
    if (::pclose(out) != 0) {
        problem_ = "PULSE_SERVER is not set and no private sound server could be started:\n" + text;
        return false;
    }
    startedServer_ = true;
    exportLines(text);
    return true;
}

fs::path TestSandbox::useAlsaConfig(const std::string& text)
{
    const fs::path config = folder() / "asound.conf";
    std::ofstream(config) << text;
    ::setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    return config;
}

// ALSA's file plugin lets capture read from `input` while a pulse slave carries the stream, so a
// PulseAudio server must be reachable. The raw format means samples without a header.
fs::path TestSandbox::useAlsaCaptureOf(const fs::path& input)
{
    return useAlsaConfig("pcm.!default {\n"
                         "    type file\n"
                         "    slave.pcm { type pulse }\n"
                         "    file \"/dev/null\"\n"
                         "    infile \"" + input.string() + "\"\n"
                         "    format \"raw\"\n"
                         "}\n");
}

} // namespace testsupport
