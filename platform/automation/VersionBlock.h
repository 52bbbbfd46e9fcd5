#pragma once
// The version block a library carries, readable without loading it.
//
// A library embeds its block as text in an ELF section named ".veldoran.version"
// (use VERSION_BLOCK to define it): lines of KEY=VALUE, with the numeric versions
// as FILEVERSION=1,0,0,1 and PRODUCTVERSION=..., and the string table entries as
// StringFileInfo\040904B0\FileVersion=1.0.001 and so on. Anything that reads the
// block finds the section by this name.

#define VERSION_BLOCK_SECTION ".veldoran.version"

// Defines the block in the calling translation unit; `text` is a string literal.
#define VERSION_BLOCK(text) \
    __attribute__((used, section(VERSION_BLOCK_SECTION))) static const char veldoranVersionBlock[] = text
