#pragma once
// The version block of a library, readable without loading it.
//
// A library embeds its block as text in an ELF section named ".veldoran.version"
// (use VERSION_BLOCK to define it): lines of KEY=VALUE, with the numeric versions
// as FILEVERSION=1,0,0,1 and PRODUCTVERSION=..., and the string table entries as
// StringFileInfo\040904B0\FileVersion=1.0.001 and so on. readVersionInfo finds
// the section in the file and parses it.

#include <map>
#include <optional>
#include <string>

namespace automation {

struct VersionInfo {
    std::map<std::string, std::string> values; // every KEY=VALUE line of the block
    std::optional<std::string> get(const std::string& key) const;
};

std::optional<VersionInfo> readVersionInfo(const std::string& libraryPath);

} // namespace automation

// Defines the block in the calling translation unit; `text` is a string literal.
#define VERSION_BLOCK(text) \
    __attribute__((used, section(".veldoran.version"))) static const char veldoranVersionBlock[] = text
