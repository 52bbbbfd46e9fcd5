// The player playing one log to its end, as the playback panel drives it: for
// bench/playback_cpu.sh, which measures this whole process's CPU time against
// aplay playing the same file at the same time.
//
//   player_bench --write FILE SECONDS   writes a 44100 Hz, 16-bit stereo log
//                                       (a quiet tone) with libsndfile
//   player_bench FILE                   plays FILE on "default" and exits
//
// While playing, every status event reads the mode and the position, as the
// playback controller does. Exit status: 0 when the play reached the end, 1 when
// the file did not open or the play ended otherwise, 2 on wrong arguments.

#include "library/MciPlayer.h"

#include <QApplication>
#include <QElapsedTimer>

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int writeLog(const char* path, double seconds)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "player_bench: cannot write %s: %s\n", path, sf_strerror(nullptr));
        return 1;
    }
    const long long frames = std::llround(seconds * info.samplerate);
    std::vector<short> block(2 * 4410);
    for (long long done = 0; done < frames;) {
        const long long n = std::min<long long>(frames - done, 4410);
        for (long long i = 0; i < n; ++i) {
            const double t = static_cast<double>(done + i) / info.samplerate;
            const auto v = static_cast<short>(3000 * std::sin(2 * M_PI * 440 * t));
            block[static_cast<std::size_t>(2 * i)] = v;
            block[static_cast<std::size_t>(2 * i + 1)] = v;
        }
        sf_writef_short(file, block.data(), n);
        done += n;
    }
    sf_close(file);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--write")
        return writeLog(argv[2], std::atof(argv[3]));
    if (argc != 2) {
        std::fprintf(stderr, "usage: player_bench FILE | player_bench --write FILE SECONDS\n");
        return 2;
    }
    // Never destroyed: on the offscreen platform, where nothing is painted,
    // Qt's font database loads fontconfig's whole configuration only as the
    // application goes (to free it), several milliseconds that belong to no
    // play; the program, whose windows are painted, has paid that at its
    // start instead. The player itself is taken down as the program does.
    auto* application = new QApplication(argc, argv);
    QApplication& app = *application;
    library::MciPlayer player;
    int result = 1;
    long long positionSum = 0;
    QObject::connect(&player, &library::MciPlayer::statusUpdate, [&player, &positionSum] {
        if (player.mode() == library::MciPlayer::Playing)
            positionSum += player.position();
    });
    QObject::connect(&player, &library::MciPlayer::done, [&app, &result](int code) {
        result = code == library::MciPlayer::Successful ? 0 : 1;
        app.quit();
    });
    player.setDeviceType("waveaudio");
    player.setFileName(QString::fromLocal8Bit(argv[1]));
    player.setNotify(1);
    player.command("Open");
    if (player.mode() != library::MciPlayer::Stopped) {
        std::fprintf(stderr, "player_bench: %s does not open\n", argv[1]);
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    player.command("play");
    app.exec();
    std::printf("played %d ms of audio in %lld ms\n", player.position(), static_cast<long long>(clock.elapsed()));
    return result;
}
