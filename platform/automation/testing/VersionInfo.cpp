// Reads the version block out of an ELF file without loading it.
//
// The file may be anything a user points at: every offset and size taken from
// it is checked against the file's length before use, and fields are read byte
// by byte, so a truncated or hostile file gives nullopt and never a crash or a
// huge allocation. Both ELF classes and both byte orders are read.

#include "platform/automation/testing/VersionInfo.h"

#include "platform/ascii/AsciiText.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace automation {
namespace {

constexpr char kSectionName[] = VERSION_BLOCK_SECTION;
constexpr std::uint64_t kMaxStringTable = 64u << 20;
constexpr std::uint64_t kMaxBlock = 1u << 20;

// Where the fields this reader needs sit in one ELF class.
struct Layout {
    std::size_t headerSize;
    std::size_t shoffAt, shoffWidth;
    std::size_t shentsizeAt, shnumAt, shstrndxAt;
    std::size_t sectionSize;
    std::size_t nameAt, typeAt, linkAt;
    std::size_t offsetAt, offsetWidth, sizeAt, sizeWidth;
};

template <class Ehdr, class Shdr>
constexpr Layout layoutOf()
{
    return {sizeof(Ehdr),
            offsetof(Ehdr, e_shoff), sizeof(Ehdr::e_shoff),
            offsetof(Ehdr, e_shentsize), offsetof(Ehdr, e_shnum), offsetof(Ehdr, e_shstrndx),
            sizeof(Shdr),
            offsetof(Shdr, sh_name), offsetof(Shdr, sh_type), offsetof(Shdr, sh_link),
            offsetof(Shdr, sh_offset), sizeof(Shdr::sh_offset), offsetof(Shdr, sh_size), sizeof(Shdr::sh_size)};
}

constexpr Layout kElf32 = layoutOf<Elf32_Ehdr, Elf32_Shdr>();
constexpr Layout kElf64 = layoutOf<Elf64_Ehdr, Elf64_Shdr>();

class File {
public:
    explicit File(const std::string& path)
        // Non-blocking, so that a FIFO given as the path cannot hang the open.
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
    {
        struct stat st {};
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0)
            size_ = static_cast<std::uint64_t>(st.st_size);
        else if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~File() { if (fd_ >= 0) ::close(fd_); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool isOpen() const { return fd_ >= 0; }

    // Exactly `length` bytes at `offset`, or false when they are not all in the file.
    bool read(std::uint64_t offset, std::uint64_t length, std::vector<std::uint8_t>& out) const
    {
        if (offset > size_ || length > size_ - offset)
            return false;
        out.resize(static_cast<std::size_t>(length));
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// An unsigned field of `width` bytes at `at` in `bytes`; the caller has checked
// that it lies inside.
std::uint64_t field(const std::uint8_t* bytes, std::size_t at, std::size_t width, bool bigEndian)
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const std::size_t index = bigEndian ? at + i : at + width - 1 - i;
        v = v << 8 | bytes[index];
    }
    return v;
}

struct Section {
    std::uint64_t name = 0, type = 0, link = 0, offset = 0, size = 0;
};

Section sectionAt(const std::uint8_t* entry, const Layout& l, bool big)
{
    Section s;
    s.name = field(entry, l.nameAt, 4, big);
    s.type = field(entry, l.typeAt, 4, big);
    s.link = field(entry, l.linkAt, 4, big);
    s.offset = field(entry, l.offsetAt, l.offsetWidth, big);
    s.size = field(entry, l.sizeAt, l.sizeWidth, big);
    return s;
}

// The bytes of the version section, or nullopt when the file has none.
std::optional<std::vector<std::uint8_t>> versionSection(const File& file)
{
    std::vector<std::uint8_t> header;
    if (!file.read(0, EI_NIDENT, header) || std::memcmp(header.data(), ELFMAG, SELFMAG) != 0)
        return std::nullopt;
    const std::uint8_t elfClass = header[EI_CLASS];
    const std::uint8_t data = header[EI_DATA];
    if ((elfClass != ELFCLASS32 && elfClass != ELFCLASS64) || (data != ELFDATA2LSB && data != ELFDATA2MSB))
        return std::nullopt;
    const Layout& l = elfClass == ELFCLASS64 ? kElf64 : kElf32;
    const bool big = data == ELFDATA2MSB;
    if (!file.read(0, l.headerSize, header))
        return std::nullopt;

    const std::uint64_t shoff = field(header.data(), l.shoffAt, l.shoffWidth, big);
    const std::uint64_t entrySize = field(header.data(), l.shentsizeAt, 2, big);
    std::uint64_t count = field(header.data(), l.shnumAt, 2, big);
    std::uint64_t namesIndex = field(header.data(), l.shstrndxAt, 2, big);
    if (shoff == 0 || entrySize < l.sectionSize)
        return std::nullopt;

    // Section 0 holds the real count and string-table index when they do not fit
    // the header's 16-bit fields.
    std::vector<std::uint8_t> entry;
    if (count == 0 || namesIndex == SHN_XINDEX) {
        if (!file.read(shoff, l.sectionSize, entry))
            return std::nullopt;
        const Section first = sectionAt(entry.data(), l, big);
        if (count == 0)
            count = first.size;
        if (namesIndex == SHN_XINDEX)
            namesIndex = first.link;
    }
    if (count == 0 || namesIndex >= count)
        return std::nullopt;
    std::vector<std::uint8_t> table;
    if (count > UINT64_MAX / entrySize || !file.read(shoff, count * entrySize, table))
        return std::nullopt;
    auto section = [&](std::uint64_t index) {
        return sectionAt(table.data() + static_cast<std::size_t>(index * entrySize), l, big);
    };

    const Section names = section(namesIndex);
    std::vector<std::uint8_t> strings;
    if (names.type == SHT_NOBITS || names.size > kMaxStringTable || !file.read(names.offset, names.size, strings))
        return std::nullopt;
    const std::string_view wanted(kSectionName, sizeof kSectionName); // with its NUL
    for (std::uint64_t i = 0; i < count; ++i) {
        const Section s = section(i);
        if (s.name > strings.size() || strings.size() - s.name < wanted.size() ||
            std::memcmp(strings.data() + s.name, wanted.data(), wanted.size()) != 0)
            continue;
        if (s.type == SHT_NOBITS)
            return std::nullopt;
        std::vector<std::uint8_t> bytes;
        if (!file.read(s.offset, std::min(s.size, kMaxBlock), bytes))
            return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> VersionInfo::get(const std::string& key) const
{
    auto it = values.find(key);
    if (it == values.end())
        return std::nullopt;
    return it->second;
}

std::optional<VersionInfo> readVersionInfo(const std::string& libraryPath)
{
    const File file(libraryPath);
    if (!file.isOpen())
        return std::nullopt;
    const std::optional<std::vector<std::uint8_t>> bytes = versionSection(file);
    if (!bytes)
        return std::nullopt;

    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    text = text.substr(0, text.find('\0'));
    VersionInfo info;
    while (!text.empty()) {
        const std::string_view line = ascii::takeLine(text);
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0)
            continue;
        info.values[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
    }
    return info;
}

} // namespace automation
