#pragma once
// A null sink of the test's own in the private sound server, so that what the
// test plays into it is all that its monitor gives. The server's
// `veldoran_output` is shared by every test that runs at the same time: a
// signal played there is summed with theirs. The sink is unloaded when the
// object goes.

#include <QString>

#include <string>

namespace apptest {

class NullSink {
public:
    // 44100 Hz, 16 bits, stereo, named after the process and a count.
    NullSink();
    ~NullSink();
    NullSink(const NullSink&) = delete;
    NullSink& operator=(const NullSink&) = delete;

    bool loaded() const { return !module_.isEmpty(); }
    const std::string& name() const { return name_; }
    std::string monitor() const { return name_ + ".monitor"; }
    // An ALSA configuration whose default capture device is the monitor,
    // written to `path` (for ALSA_CONFIG_PATH).
    void writeCaptureConfig(const std::string& path) const;

private:
    std::string name_;
    QString module_;
};

} // namespace apptest
