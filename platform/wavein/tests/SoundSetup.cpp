#include "SoundSetup.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace wavein::test {
namespace {

namespace fs = std::filesystem;

// 40 s of the largest format tested (44100 Hz, 16 bits, stereo).
constexpr std::size_t kInputBytes = 40 * 44100 * 4;

// Pseudo-random bytes: a stretch lost, repeated or moved can never match the
// file at the same place by chance.
std::string makeInput()
{
    std::mt19937 random(20240611);
    std::string bytes(kInputBytes, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random() >> 24);
    return bytes;
}

std::string shellQuote(const std::string& s)
{
    std::string quoted = "'";
    for (char c : s)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

class Setup {
public:
    Setup()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/veldoran-wavein-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            result_.problem = "cannot make a temporary folder";
            return;
        }
        dir_ = pattern;
        for (const char* sub : {"home", "config", "state", "cache", "runtime"})
            fs::create_directories(dir_ / sub);
        ::chmod((dir_ / "runtime").c_str(), 0700);
        ::setenv("HOME", (dir_ / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (dir_ / "runtime").c_str(), 1);

        const char* server = std::getenv("PULSE_SERVER");
        if ((!server || !*server) && !startServer())
            return;

        result_.inputFile = makeInput();
        const fs::path input = dir_ / "input.raw";
        std::ofstream(input, std::ios::binary).write(result_.inputFile.data(),
                                                     static_cast<std::streamsize>(result_.inputFile.size()));
        const fs::path config = dir_ / "asound.conf";
        std::ofstream(config) << "pcm.!default {\n"
                                 "    type file\n"
                                 "    slave.pcm { type pulse }\n"
                                 "    file \"/dev/null\"\n"
                                 "    infile \"" << input.string() << "\"\n"
                                 "    format \"raw\"\n"
                                 "}\n";
        ::setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
        result_.ready = true;
    }

    ~Setup()
    {
        if (startedServer_) {
            const std::string stop = shellQuote(VELDORAN_SOUND_SERVER_SCRIPT) + " stop " +
                                     shellQuote((dir_ / "sound").string()) + " >/dev/null 2>&1";
            [[maybe_unused]] const int status = std::system(stop.c_str());
        }
        if (!dir_.empty()) {
            std::error_code ignored;
            fs::remove_all(dir_, ignored);
        }
    }

    const SoundSetup& result() const { return result_; }

private:
    bool startServer()
    {
        const std::string start = shellQuote(VELDORAN_SOUND_SERVER_SCRIPT) + " start " +
                                  shellQuote((dir_ / "sound").string()) + " 2>&1";
        FILE* out = ::popen(start.c_str(), "r");
        if (!out) {
            result_.problem = "cannot run scripts/sound-server.sh";
            return false;
        }
        std::string text;
        char chunk[512];
        while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, out))
            text.append(chunk, n);
        const int status = ::pclose(out);
        if (status != 0) {
            result_.problem = "PULSE_SERVER is not set and no private sound server could be started:\n" + text;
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

    fs::path dir_;
    bool startedServer_ = false;
    SoundSetup result_;
};

} // namespace

const SoundSetup& soundSetup()
{
    static const Setup setup;
    return setup.result();
}

} // namespace wavein::test
