/*
 * Exercises readVersionInfo, which finds the .veldoran.version section of an ELF file and returns
 * its key=value lines. The tests give it the real test module, files that hold no block, copies of
 * the module cut short or with header fields overwritten, and small images that syntheticElf
 * builds for both classes and byte orders. ElfImage does the offset arithmetic that locates the
 * field to damage. Altered bytes are written to a temporary folder and read back by path, so the
 * reader is tested from the file onwards.
 */
#include "platform/automation/testing/VersionInfo.h"

#include "platform/automation/tests/TestEnvironment.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstring>
#include <functional>

using namespace automation;
using testenv::readFile;
using testenv::writeFile;

namespace {

const std::string kModule = AUTOMATION_TEST_MODULE;
// The backslashes belong to the key: the block is a flat map from whole strings to values, not a
// tree.
const std::string kDescriptionKey = "StringFileInfo\\040904B0\\FileDescription";

TEST(VersionInfo, readsTheBlockOfALibraryWithoutLoadingIt)
{
    const std::optional<VersionInfo> info = readVersionInfo(kModule);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->get("FILEVERSION"), "2,3,4,5");
    EXPECT_EQ(info->get("PRODUCTVERSION"), "2,3,0,0");
    EXPECT_EQ(info->get(kDescriptionKey), "Automation test module"); // its CR is not part of it
    EXPECT_EQ(info->get("StringFileInfo\\040904B0\\FileVersion"), "2.3.004");
    // A key with nothing after its equals sign is present with an empty value, whereas a line with
    // no equals sign gives no entry at all.
    EXPECT_EQ(info->get("Empty"), "");
    EXPECT_FALSE(info->get("a line without an equals sign"));
    // The five keys looked up above are the whole map, so the line without an equals sign was not
    // stored under some other name.
    EXPECT_EQ(info->values.size(), 5u);
}

TEST(VersionInfo, fileWithoutABlockGivesNothing)
{
    testenv::TempFolder folder;
    // The content is a valid block line, but no ELF file surrounds it, so it must not be taken for
    // a block.
    writeFile(folder / "text", "FILEVERSION=1,0,0,1\n");
    writeFile(folder / "empty", "");
    // The literal is split because a hex escape takes every hex digit that follows: in "\x7fELF"
    // the E would become part of the escape.
    writeFile(folder / "magic-only", "\x7f" "ELF");
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that opens
    // any path it is given would hang here instead of failing.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    for (const std::string& path : {folder / "text", folder / "empty", folder / "magic-only", folder / "missing",
                                    folder.path().string(), folder / "fifo", std::string(AUTOMATION_NOT_A_SERVER)}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(readVersionInfo(path));
    }
}

// Field access on a copy of the test module (a native 64-bit ELF file).
struct ElfImage {
    std::string bytes;

    // Copies through memcpy because an offset in the file need not be aligned for T. Nothing
    // checks the range: the caller must keep at + sizeof(T) within the bytes.
    template <class T>
    T get(std::size_t at) const
    {
        T v;
        std::memcpy(&v, bytes.data() + at, sizeof v);
        return v;
    }
    // The type decides how many bytes are overwritten, so callers name it to match the field: 16
    // bits for e_shnum, 64 for e_shoff. A wider type would also damage the next field.
    template <class T>
    void set(std::size_t at, T v)
    {
        std::memcpy(bytes.data() + at, &v, sizeof v);
    }
    Elf64_Ehdr header() const { return get<Elf64_Ehdr>(0); }
    // The header is read from the bytes on each call, so after a change to e_shoff or e_shentsize
    // this gives a different place. Offsets must be taken before those fields are altered.
    std::size_t sectionAt(std::size_t index) const { return header().e_shoff + index * header().e_shentsize; }
    Elf64_Shdr section(std::size_t index) const { return get<Elf64_Shdr>(sectionAt(index)); }
    // Compares each section's name, found at its sh_name offset in the names table, with that of
    // the block. The result 0 means not found, which is unambiguous because ELF reserves section 0
    // as the null section.
    std::size_t versionSection() const
    {
        const Elf64_Shdr names = section(header().e_shstrndx);
        for (std::size_t i = 0; i < header().e_shnum; ++i)
            if (std::strcmp(bytes.data() + names.sh_offset + section(i).sh_name, ".veldoran.version") == 0)
                return i;
        return 0;
    }
};

ElfImage moduleImage()
{
    ElfImage image{readFile(kModule)};
    // The field access uses the Elf64 structures, so a module of another class would be patched at
    // the wrong offsets.
    if (image.bytes.size() < sizeof(Elf64_Ehdr) || image.bytes[EI_CLASS] != ELFCLASS64)
        throw std::runtime_error("the test module is not a 64-bit ELF file");
    return image;
}

TEST(VersionInfo, truncatedFileNeverCrashesAndNeverGivesAWrongBlock)
{
    const ElfImage image = moduleImage();
    const std::optional<VersionInfo> whole = readVersionInfo(kModule);
    ASSERT_TRUE(whole);
    const std::size_t size = image.bytes.size();
    const std::size_t shoff = image.header().e_shoff;
    // The cuts fall around the edges of the format: inside and just after the magic, after the 16
    // identification bytes, at the 52 and 64 bytes of the two header sizes, and around the section
    // header table, where shoff + 64 keeps exactly one header. The loop below adds 63 evenly
    // spaced cuts.
    std::vector<std::size_t> lengths = {0, 1, 4, 16, 52, 63, 64, shoff - 1, shoff, shoff + 64, shoff + 65, size - 1};
    for (std::size_t step = 1; step < 64; ++step)
        lengths.push_back(size * step / 64);
    testenv::TempFolder folder;
    for (std::size_t length : lengths) {
        SCOPED_TRACE(length);
        writeFile(folder / "cut.so", image.bytes.substr(0, length));
        const std::optional<VersionInfo> info = readVersionInfo(folder / "cut.so");
        // A cut may still leave a readable block, but then it must be the complete one, not a
        // shortened set of values.
        if (info) {
            EXPECT_EQ(info->values, whole->values);
        }
        // This relies on the header table closing the file: then even a cut of one byte damages
        // the last header.
        if (length >= shoff) { // the section headers are cut
            EXPECT_FALSE(info);
        }
    }
}

TEST(VersionInfo, hostileHeadersGiveNothing)
{
    using Change = std::function<void(ElfImage&)>;
    const std::size_t shoffAt = offsetof(Elf64_Ehdr, e_shoff);
    const std::size_t shnumAt = offsetof(Elf64_Ehdr, e_shnum);
    const std::size_t entsizeAt = offsetof(Elf64_Ehdr, e_shentsize);
    const std::size_t strndxAt = offsetof(Elf64_Ehdr, e_shstrndx);
    // These two give the file offset of a section's header, not of its contents, so a field's
    // offsetof can be added directly.
    auto names = [](ElfImage& e) { return e.sectionAt(e.header().e_shstrndx); };
    auto version = [](ElfImage& e) { return e.sectionAt(e.versionSection()); };
    // Several values lie just below 2^64 so that offset plus size wraps round. For example, ~0ULL
    // - 4 plus a size of 5 is 0, which a check of the form offset + size <= file size would
    // accept.
    const struct {
        const char* what;
        Change change;
    } cases[] = {
        {"unknown class", [](ElfImage& e) { e.bytes[EI_CLASS] = 7; }},
        {"unknown byte order", [](ElfImage& e) { e.bytes[EI_DATA] = 0; }},
        {"section headers far beyond the end", [&](ElfImage& e) { e.set<std::uint64_t>(shoffAt, ~0ULL - 16); }},
        {"section headers past the end", [&](ElfImage& e) { e.set<std::uint64_t>(shoffAt, e.bytes.size() - 10); }},
        {"no section headers", [&](ElfImage& e) { e.set<std::uint64_t>(shoffAt, 0); }},
        {"too many sections", [&](ElfImage& e) { e.set<std::uint16_t>(shnumAt, 0xFFFF); }},
        {"zero sections, none in section 0", [&](ElfImage& e) { e.set<std::uint16_t>(shnumAt, 0); }},
        {"zero sections, huge count in section 0",
         [&](ElfImage& e) { e.set<std::uint64_t>(e.sectionAt(0) + offsetof(Elf64_Shdr, sh_size), ~0ULL / 2);
                            // When e_shnum is 0, ELF puts the real count in sh_size of section 0,
                            // so the two fields have to change together for the huge count to be
                            // seen.
                            e.set<std::uint16_t>(shnumAt, 0); }},
        {"entry size zero", [&](ElfImage& e) { e.set<std::uint16_t>(entsizeAt, 0); }},
        {"entry size too small", [&](ElfImage& e) { e.set<std::uint16_t>(entsizeAt, 8); }},
        {"names index out of range", [&](ElfImage& e) { e.set<std::uint16_t>(strndxAt, e.header().e_shnum); }},
        {"names index in section 0, which says 0", [&](ElfImage& e) { e.set<std::uint16_t>(strndxAt, SHN_XINDEX); }},
        {"names beyond the end",
         [&](ElfImage& e) { e.set<std::uint64_t>(names(e) + offsetof(Elf64_Shdr, sh_offset), ~0ULL - 4); }},
        {"names longer than the file",
         [&](ElfImage& e) { e.set<std::uint64_t>(names(e) + offsetof(Elf64_Shdr, sh_size), ~0ULL); }},
        {"block name out of range",
         [&](ElfImage& e) { e.set<std::uint32_t>(version(e) + offsetof(Elf64_Shdr, sh_name), 0xFFFFFFFF); }},
        {"block name runs off the table",
         [&](ElfImage& e) {
             // The name starts three bytes before the end of the table, so its start is in range
             // but the name cannot fit. A check of the start offset alone would let it through.
             const auto size = e.get<std::uint64_t>(names(e) + offsetof(Elf64_Shdr, sh_size));
             e.set<std::uint32_t>(version(e) + offsetof(Elf64_Shdr, sh_name), static_cast<std::uint32_t>(size - 3));
         }},
        {"block beyond the end",
         [&](ElfImage& e) { e.set<std::uint64_t>(version(e) + offsetof(Elf64_Shdr, sh_offset), ~0ULL - 2); }},
        {"block longer than the file",
         [&](ElfImage& e) { e.set<std::uint64_t>(version(e) + offsetof(Elf64_Shdr, sh_size), ~0ULL); }},
        {"block has no bytes in the file",
         [&](ElfImage& e) { e.set<std::uint32_t>(version(e) + offsetof(Elf64_Shdr, sh_type), SHT_NOBITS); }},
    };
    testenv::TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an undamaged copy, so a refusal is due to that one change.
        ElfImage image = moduleImage();
        // Were the section not found, index 0 would send the change to the null section's header,
        // and the case would not test what it names.
        ASSERT_NE(image.versionSection(), 0u);
        c.change(image);
        writeFile(folder / "hostile.so", image.bytes);
        EXPECT_FALSE(readVersionInfo(folder / "hostile.so"));
    }
}

TEST(VersionInfo, blockIsReadUpToItsEndEvenWithoutANul)
{
    ElfImage image = moduleImage();
    const std::size_t at = image.sectionAt(image.versionSection()) + offsetof(Elf64_Shdr, sh_size);
    // The new size is 15 bytes and ends the section between "2,3" and ",4,5". With no NUL or line
    // end there, only the section size can stop the reader.
    image.set<std::uint64_t>(at, std::strlen("FILEVERSION=2,3"));
    testenv::TempFolder folder;
    writeFile(folder / "short.so", image.bytes);
    const std::optional<VersionInfo> info = readVersionInfo(folder / "short.so");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->values, (std::map<std::string, std::string>{{"FILEVERSION", "2,3"}}));
}

// A minimal ELF file of either class and byte order: a null section, the section
// names and the version block.
template <class Ehdr, class Shdr>
std::string syntheticElf(bool bigEndian, const std::string& block)
{
    // Writes the low bytes of v in the chosen order, whatever the host's own is. With a width of
    // 4, byte 0 gets shift 24 in big-endian and shift 0 in little-endian.
    auto put = [bigEndian](std::string& out, std::size_t at, std::uint64_t v, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t shift = 8 * (bigEndian ? width - 1 - i : i);
            out[at + i] = static_cast<char>(v >> shift & 0xFF);
        }
    };
    // The explicit length is needed because the table begins with a NUL and has others inside. The
    // two names start at offsets 1 and 11, which the section entries below use.
    const std::string names("\0.shstrtab\0.veldoran.version\0", 29);
    const std::size_t namesAt = sizeof(Ehdr);
    const std::size_t blockAt = namesAt + names.size();
    // Adds one byte for the NUL after the block and rounds up to a multiple of 8. In a 64-bit file
    // the block starts at 64 + 29 = 93, so a 12-byte block ends at 106 with its NUL and the
    // headers start at 112.
    const std::size_t headersAt = (blockAt + block.size() + 1 + 7) / 8 * 8;
    // The zero fill already supplies the block's NUL and the null section. Fields not put below,
    // such as e_type and e_machine, stay zero, so the reader must not depend on them.
    std::string out(headersAt + 3 * sizeof(Shdr), '\0');
    std::memcpy(out.data(), ELFMAG, SELFMAG);
    out[EI_CLASS] = sizeof(Ehdr) == sizeof(Elf64_Ehdr) ? ELFCLASS64 : ELFCLASS32;
    out[EI_DATA] = bigEndian ? ELFDATA2MSB : ELFDATA2LSB;
    out[EI_VERSION] = EV_CURRENT;
    // The width comes from the field itself, as offsets take 4 bytes in a 32-bit file and 8 in a
    // 64-bit one.
    put(out, offsetof(Ehdr, e_shoff), headersAt, sizeof(Ehdr::e_shoff));
    put(out, offsetof(Ehdr, e_shentsize), sizeof(Shdr), 2);
    put(out, offsetof(Ehdr, e_shnum), 3, 2);
    put(out, offsetof(Ehdr, e_shstrndx), 1, 2);
    out.replace(namesAt, names.size(), names);
    out.replace(blockAt, block.size(), block);
    const struct {
        std::uint32_t name, type;
        std::uint64_t offset, size;
    } sections[] = {{0, SHT_NULL, 0, 0}, {1, SHT_STRTAB, namesAt, names.size()},
                    {11, SHT_PROGBITS, blockAt, block.size() + 1}};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t at = headersAt + i * sizeof(Shdr);
        put(out, at + offsetof(Shdr, sh_name), sections[i].name, 4);
        put(out, at + offsetof(Shdr, sh_type), sections[i].type, 4);
        put(out, at + offsetof(Shdr, sh_offset), sections[i].offset, sizeof(Shdr::sh_offset));
        put(out, at + offsetof(Shdr, sh_size), sections[i].size, sizeof(Shdr::sh_size));
    }
    return out;
}

TEST(VersionInfo, readsBothClassesAndBothByteOrders)
{
    const std::string block = "FILEVERSION=1,0,0,1\nStringFileInfo\\040904B0\\ProductName=PELTAVOX\n";
    // Whatever the host's byte order, two of the four files use the other one, so a reader that
    // copies fields without swapping fails here.
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"32-bit little-endian", syntheticElf<Elf32_Ehdr, Elf32_Shdr>(false, block)},
        {"32-bit big-endian", syntheticElf<Elf32_Ehdr, Elf32_Shdr>(true, block)},
        {"64-bit little-endian", syntheticElf<Elf64_Ehdr, Elf64_Shdr>(false, block)},
        {"64-bit big-endian", syntheticElf<Elf64_Ehdr, Elf64_Shdr>(true, block)},
    };
    testenv::TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(folder / "synthetic.so", c.file);
        const std::optional<VersionInfo> info = readVersionInfo(folder / "synthetic.so");
        ASSERT_TRUE(info);
        EXPECT_EQ(info->get("FILEVERSION"), "1,0,0,1");
        EXPECT_EQ(info->get("StringFileInfo\\040904B0\\ProductName"), "PELTAVOX");
    }
}

} // namespace
