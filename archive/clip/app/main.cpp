// veldoran-clip: the audio of a time range as one file, from the logs of the
// archive (see archive/clip/app/ClipCommandLine.h for the command line and
// archive/clip/app/ClipCommand.h for what it does and its exit status).

#include "archive/clip/app/ClipCommand.h"
#include "archive/clip/app/ClipCommandLine.h"

#include <chrono>

int main(int argc, char** argv)
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const clip::CommandLineReading reading =
        clip::readClipCommandLine(argc, argv, std::chrono::duration_cast<std::chrono::microseconds>(now).count());
    if (reading.endWith)
        return *reading.endWith;
    return clip::runClip(*reading.request);
}
