// A library whose loading shows: its constructor, which runs as the library is
// loaded and before anything of it is called, writes the file named by
// AUTOMATION_TEST_MARKER. It is no server (no DllGetClassObject), so a load
// that happens ends in CO_E_ERRORINDLL and the library is let go again.

#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void markLoaded()
{
    const char* path = std::getenv("AUTOMATION_TEST_MARKER");
    if (!path || !*path)
        return;
    if (std::FILE* marker = std::fopen(path, "w")) {
        std::fputs("loaded\n", marker);
        std::fclose(marker);
    }
}

} // namespace
