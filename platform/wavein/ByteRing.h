#pragma once
// A fixed-size byte ring that holds captured audio until buffers are queued.
//
// The storage is allocated once, by the constructor; nothing after that
// allocates, so the capture thread may use it freely. It is left uninitialised
// (only bytes written are ever read), so its pages cost memory only once audio
// reaches them: a ring that the caller keeps emptying is written from its
// start again each time, and most of it is never touched. The ring has one owner at
// a time (no locking inside): the capture thread while capture runs, the
// caller's thread once that thread has been joined.
//
// Writers ask for the contiguous free space, fill it (for example by reading
// the device straight into it) and commit what they wrote; readers take bytes
// out in order. With a capacity that is a multiple of the frame size and writes
// of whole frames, every free span is whole frames too.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>

namespace wavein {

class ByteRing {
public:
    explicit ByteRing(std::size_t capacity) : storage_(new char[capacity]), capacity_(capacity) {}

    std::size_t capacity() const { return capacity_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool full() const { return size_ == capacity_; }

    // The free bytes after the newest byte, up to the end of the storage or the
    // oldest byte, whichever comes first. Empty when the ring is full.
    std::span<char> freeSpan()
    {
        const std::size_t cap = capacity_;
        if (size_ == cap)
            return {};
        const std::size_t writePos = (readPos_ + size_) % cap;
        const std::size_t end = writePos >= readPos_ ? cap : readPos_;
        return {storage_.get() + writePos, end - writePos};
    }

    // Makes `bytes` of the span from freeSpan() part of the ring's contents.
    void commit(std::size_t bytes) { size_ += std::min(bytes, capacity_ - size_); }

    // Copies in as much of `data` as fits; returns the bytes taken.
    std::size_t write(const char* data, std::size_t bytes)
    {
        std::size_t taken = 0;
        while (taken < bytes) {
            const std::span<char> span = freeSpan();
            if (span.empty())
                break;
            const std::size_t n = std::min(span.size(), bytes - taken);
            std::memcpy(span.data(), data + taken, n);
            commit(n);
            taken += n;
        }
        return taken;
    }

    // Moves up to `bytes` of the oldest contents to `out`; returns the bytes moved.
    std::size_t read(char* out, std::size_t bytes)
    {
        const std::size_t cap = capacity_;
        std::size_t moved = 0;
        while (moved < bytes && size_ > 0) {
            const std::size_t contiguous = std::min(size_, cap - readPos_);
            const std::size_t n = std::min(contiguous, bytes - moved);
            std::memcpy(out + moved, storage_.get() + readPos_, n);
            readPos_ = (readPos_ + n) % cap;
            size_ -= n;
            moved += n;
        }
        if (size_ == 0)
            readPos_ = 0; // keeps the next free span as long as possible
        return moved;
    }

    void clear()
    {
        readPos_ = 0;
        size_ = 0;
    }

private:
    std::unique_ptr<char[]> storage_;
    std::size_t capacity_;
    std::size_t readPos_ = 0;
    std::size_t size_ = 0;
};

} // namespace wavein
