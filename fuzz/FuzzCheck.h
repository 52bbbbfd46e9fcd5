#pragma once
// What every fuzz target shares: a property that must hold stops the run with
// a message (libFuzzer then saves the input as a crash), the debug channel is
// kept quiet, and a private scratch folder holds the files a reader must open.

#include "platform/debug/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace fuzzcheck {

[[noreturn]] inline void fail(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
    std::abort();
}

// A folder of this process's own, made once, removed by nobody: the fuzz
// script runs each target in a temporary folder that it removes.
inline const std::string& scratchFolder()
{
    static const std::string folder = [] {
        std::string pattern = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp"))
                              + "/veldoran-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            fail("a scratch folder can be made", __FILE__, __LINE__);
        return pattern;
    }();
    return folder;
}

inline void quietDebugChannel()
{
    debug::setDebugSink([](std::string_view) {});
}

} // namespace fuzzcheck

#define FUZZ_CHECK(condition)                                                                                   \
    do {                                                                                                        \
        if (!(condition))                                                                                       \
            ::fuzzcheck::fail(#condition, __FILE__, __LINE__);                                                  \
    } while (0)
