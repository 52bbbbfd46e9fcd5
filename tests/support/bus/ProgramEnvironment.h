#pragma once
// The environment of the real program run as a child process by a test: the
// test's private session bus, and a home of its own under `root` (home,
// config, data and runtime folders, made here), offscreen, with its debug
// lines in root/debug.log.

#include "tests/support/bus/PrivateBus.h"

#include <QProcessEnvironment>

#include <filesystem>

QProcessEnvironment programEnvironment(const PrivateBus& bus, const std::filesystem::path& root);

// Maps the program's C: under `root` to `folder`, a fixed drive, made here.
void mapDriveC(const std::filesystem::path& root, const std::filesystem::path& folder);
