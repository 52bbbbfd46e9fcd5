/*
 * Loads a null sink through pactl for the object's lifetime and writes the ALSA configuration that
 * records from its monitor.
 */
#include "tests/support/running/NullSink.h"

#include "tests/support/running/ToneInput.h"

#include <atomic>
#include <fstream>
#include <unistd.h>

namespace apptest {

NullSink::NullSink()
{
    static std::atomic<int> made{0};
    // The pid tells parallel test processes apart, the count the sinks of one process.
    name_ = "veldoran_test_" + std::to_string(::getpid()) + "_" + std::to_string(made++);
    // What pactl prints names the module for unloading; a failed command leaves it empty, so
    // loaded() is false.
    module_ = commandOutput("pactl", {"load-module", "module-null-sink", QString::fromStdString("sink_name=" + name_),
                                      "rate=44100", "channels=2", "format=s16le"})
                  .value_or(QString());
}

NullSink::~NullSink()
{
    if (loaded())
        commandOutput("pactl", {"unload-module", module_});
}

void NullSink::writeCaptureConfig(const std::string& path) const
{
    std::ofstream(path) << "pcm.!default { type pulse device \"" << monitor() << "\" }\n"
                        << "ctl.!default { type pulse }\n";
}

} // namespace apptest
