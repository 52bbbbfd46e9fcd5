#include "platform/wavein/tests/SoundSetup.h"

#include "tests/support/TestSandbox.h"

#include <filesystem>
#include <fstream>
#include <random>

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

class Setup {
public:
    Setup() : sandbox_("wavein")
    {
        if (!sandbox_.startSoundServer()) {
            result_.problem = sandbox_.problem();
            return;
        }
        result_.inputFile = makeInput();
        const fs::path input = sandbox_.folder() / "input.raw";
        std::ofstream(input, std::ios::binary).write(result_.inputFile.data(),
                                                     static_cast<std::streamsize>(result_.inputFile.size()));
        sandbox_.useAlsaCaptureOf(input);
        result_.ready = true;
    }

    const SoundSetup& result() const { return result_; }

private:
    testsupport::TestSandbox sandbox_;
    SoundSetup result_;
};

} // namespace

const SoundSetup& soundSetup()
{
    static const Setup setup;
    return setup.result();
}

} // namespace wavein::test
