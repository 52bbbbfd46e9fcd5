// The chunk operations of BufferedRiffIo: creating, finding (descending into)
// and ascending out of RIFF chunks.

#include "platform/riffio/BufferedRiffIoState.h"

#include <unistd.h>

namespace riffio {

namespace {

// Writes RIFF chunk headers at the current position and walks over them when reading. A chunk
// being written gets a provisional size; ascend later takes the current position as the chunk's
// end, adds the pad byte and corrects the size field. Nested chunks must therefore be ascended
// innermost first. When reading, descend leaves the position at the data, and ascend jumps past it
// using the stored size.
constexpr FOURCC kRiff = fourcc('R', 'I', 'F', 'F');
constexpr FOURCC kList = fourcc('L', 'I', 'S', 'T');

using detail::getLE32;
using detail::putLE32;

} // namespace

MMRESULT BufferedRiffIo::createChunk(ChunkInfo& chunk, std::uint32_t flags)
{
    State& s = *s_;
    if (!s.writable || s.closed)
        return MMIOERR_CANNOTWRITE;
    const bool riff = (flags & MMIO_CREATERIFF) != 0;
    const bool list = (flags & MMIO_CREATELIST) != 0;
    if (riff && list)
        return MMIOERR_CANNOTWRITE;
    if (riff)
        chunk.id = kRiff;
    else if (list)
        chunk.id = kList;

    std::uint8_t header[12];
    putLE32(header, chunk.id);
    putLE32(header + 4, chunk.size);
    putLE32(header + 8, chunk.formType);
    // A plain chunk sends 8 bytes, so the form type encoded above stays out of the file.
    const std::int32_t length = riff || list ? 12 : 8;
    // Taken before put moves the position, because the data offset derives from the header's
    // start.
    const std::uint64_t at = s.pos();
    if (s.put(header, length) != length)
        return MMIOERR_CANNOTWRITE;
    // The form type counts as the first four bytes of a RIFF or LIST chunk's data.
    chunk.dataOffset = static_cast<std::uint32_t>(at + 8);
    // Tells ascend to measure this chunk instead of trusting its size.
    chunk.flags = MMIO_DIRTY;
    return MMSYSERR_NOERROR;
}

MMRESULT BufferedRiffIo::descend(ChunkInfo& chunk, const ChunkInfo* parent, std::uint32_t flags)
{
    State& s = *s_;
    if (!s.readable || s.closed)
        return MMIOERR_CANNOTREAD;
    FOURCC wantId = 0;
    bool wantForm = false;
    if (flags & MMIO_FINDCHUNK)
        wantId = chunk.id;
    else if (flags & MMIO_FINDRIFF)
        wantId = kRiff, wantForm = true;
    else if (flags & MMIO_FINDLIST)
        wantId = kList, wantForm = true;
    // MMIO_FINDCHUNK with id 0 also ends up here as a plain descent to the next chunk.
    const bool find = wantId != 0;
    const std::uint64_t limit =
        parent ? static_cast<std::uint64_t>(parent->dataOffset) + parent->size : kMaxFileLength + 1;

    for (;;) {
        const std::uint64_t at = s.pos();
        if (at + 8 > limit)
            return MMIOERR_CHUNKNOTFOUND;
        std::uint8_t header[8];
        if (read(header, 8) != 8)
            return MMIOERR_CHUNKNOTFOUND;
        const FOURCC id = getLE32(header);
        const std::uint32_t size = getLE32(header + 4);
        const std::uint64_t dataOffset = at + 8;
        FOURCC formType = 0;
        const bool hasForm = id == kRiff || id == kList;
        if (hasForm) {
            std::uint8_t form[4];
            if (dataOffset + 4 > limit || read(form, 4) != 4)
                return MMIOERR_CHUNKNOTFOUND;
            formType = getLE32(form);
        }
        if (!find || (id == wantId && (!wantForm || formType == chunk.formType))) {
            chunk.id = id;
            chunk.size = size;
            chunk.formType = formType;
            chunk.dataOffset = static_cast<std::uint32_t>(dataOffset);
            chunk.flags = 0;
            return MMSYSERR_NOERROR;
        }
        // Computed in 64 bits so that a huge size cannot wrap. Data at 20 with size 7 gives 20 + 7
        // + 1 = 28; a skipped LIST is passed whole, its children unvisited.
        const std::uint64_t next = dataOffset + size + (size & 1u);
        if (next > kMaxFileLength || seek(static_cast<std::int64_t>(next), SEEK_SET) < 0)
            return MMIOERR_CHUNKNOTFOUND;
    }
}

MMRESULT BufferedRiffIo::ascend(ChunkInfo& chunk)
{
    State& s = *s_;
    if (s.closed)
        return MMIOERR_CANNOTSEEK;
    if (!(chunk.flags & MMIO_DIRTY)) {
        const std::uint64_t next = static_cast<std::uint64_t>(chunk.dataOffset) + chunk.size + (chunk.size & 1u);
        if (next > kMaxFileLength || seek(static_cast<std::int64_t>(next), SEEK_SET) < 0)
            return MMIOERR_CANNOTSEEK;
        return MMSYSERR_NOERROR;
    }
    const std::uint64_t end = s.pos();
    if (end < chunk.dataOffset)
        return MMIOERR_CANNOTSEEK;
    const auto length = static_cast<std::uint32_t>(end - chunk.dataOffset);
    if (length & 1u) {
        const std::uint8_t pad = 0;
        if (s.put(&pad, 1) != 1)
            return MMIOERR_CANNOTWRITE;
    }
    // The pad byte is not counted: data from 8 to 13 gives size 5, pad at 13 and position 14. A
    // size that was right from the start needs no patch.
    if (length != chunk.size) {
        std::uint8_t field[4];
        putLE32(field, length);
        // The size field is the four bytes just before the data.
        if (!writeThrough(chunk.dataOffset - 4, field, 4))
            return MMIOERR_CANNOTWRITE;
        chunk.size = length;
    }
    chunk.flags &= ~MMIO_DIRTY;
    return MMSYSERR_NOERROR;
}

} // namespace riffio
