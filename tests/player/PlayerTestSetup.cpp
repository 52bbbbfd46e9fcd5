/*
 * Builds one static object on the first setup() call. Its constructor fills the Setup that every
 * caller then gets by reference.
 */
#include "tests/player/PlayerTestSetup.h"

#include "tests/support/TestSandbox.h"

#include <fstream>

namespace player_test {
namespace {

namespace fs = std::filesystem;

class ProcessSetup {
public:
    ProcessSetup() : sandbox_("player-tests")
    {
        setup_.folder = sandbox_.folder();
        if (!sandbox_.startSoundServer()) {
            // soundReady stays false on this path, so REQUIRE_SOUND_SERVER skips with this text.
            setup_.soundProblem = sandbox_.problem();
            return;
        }
        setup_.tapFile = setup_.folder / "played.raw";
        sandbox_.useAlsaConfig("pcm.!default {\n"
                               "    type file\n"
                               "    slave.pcm { type pulse }\n"
                               "    file \"" + setup_.tapFile.string() + "\"\n"
                               "    format \"raw\"\n"
                               "}\n");
        setup_.soundReady = true;
    }

    const Setup& result() const { return setup_; }

private:
    testsupport::TestSandbox sandbox_;
    Setup setup_;
};

} // namespace

const Setup& setup()
{
    // The static lives until the process exits, which keeps the sandbox alive for as long as tests
    // use its folder.
    static const ProcessSetup process;
    return process.result();
}

} // namespace player_test
