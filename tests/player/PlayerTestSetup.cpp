#include "PlayerTestSetup.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace player_test {
namespace {

namespace fs = std::filesystem;

std::string shellQuote(const std::string& s)
{
    std::string quoted = "'";
    for (char c : s)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

class ProcessSetup {
public:
    ProcessSetup()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/veldoran-player-tests-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            setup_.soundProblem = "cannot make a temporary folder";
            return;
        }
        setup_.folder = pattern;
        const auto folder = [this](const char* variable, const char* name) {
            const fs::path path = setup_.folder / name;
            fs::create_directories(path);
            ::chmod(path.c_str(), 0700);
            ::setenv(variable, path.c_str(), 1);
        };
        folder("HOME", "home");
        folder("XDG_CONFIG_HOME", "config");
        folder("XDG_DATA_HOME", "data");
        folder("XDG_STATE_HOME", "state");
        folder("XDG_CACHE_HOME", "cache");
        folder("XDG_RUNTIME_DIR", "runtime");

        const char* server = std::getenv("PULSE_SERVER");
        if ((!server || !*server) && !startServer())
            return;

        setup_.tapFile = setup_.folder / "played.raw";
        const fs::path config = setup_.folder / "asound.conf";
        std::ofstream(config) << "pcm.!default {\n"
                                 "    type file\n"
                                 "    slave.pcm { type pulse }\n"
                                 "    file \"" << setup_.tapFile.string() << "\"\n"
                                 "    format \"raw\"\n"
                                 "}\n";
        ::setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
        setup_.soundReady = true;
    }

    ~ProcessSetup()
    {
        if (startedServer_) {
            const std::string stop = shellQuote(VELDORAN_SOUND_SERVER_SCRIPT) + " stop " +
                                     shellQuote((setup_.folder / "sound").string()) + " >/dev/null 2>&1";
            [[maybe_unused]] const int status = std::system(stop.c_str());
        }
        if (!setup_.folder.empty()) {
            std::error_code ignored;
            fs::remove_all(setup_.folder, ignored);
        }
    }

    const Setup& result() const { return setup_; }

private:
    bool startServer()
    {
        const std::string start = shellQuote(VELDORAN_SOUND_SERVER_SCRIPT) + " start " +
                                  shellQuote((setup_.folder / "sound").string()) + " 2>&1";
        FILE* out = ::popen(start.c_str(), "r");
        if (!out) {
            setup_.soundProblem = "cannot run scripts/sound-server.sh";
            return false;
        }
        std::string text;
        char chunk[512];
        while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, out))
            text.append(chunk, n);
        if (::pclose(out) != 0) {
            setup_.soundProblem = "PULSE_SERVER is not set and no private sound server could be started:\n" + text;
            return false;
        }
        startedServer_ = true;
        // Lines of the form: export NAME='VALUE'
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            const std::string prefix = "export ";
            const auto equals = line.find("='");
            if (line.rfind(prefix, 0) != 0 || equals == std::string::npos || line.back() != '\'')
                continue;
            const std::string name = line.substr(prefix.size(), equals - prefix.size());
            const std::string value = line.substr(equals + 2, line.size() - equals - 3);
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        return true;
    }

    Setup setup_;
    bool startedServer_ = false;
};

} // namespace

const Setup& setup()
{
    static const ProcessSetup process;
    return process.result();
}

} // namespace player_test
