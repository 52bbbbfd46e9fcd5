#pragma once
// Writing every byte of a block to a descriptor: a pipe or a socket takes a
// block in parts, and a signal may cut a write short; the caller wants all of
// it or a failure.

#include <sys/types.h>

#include <cstddef>

namespace files {

// Writes all of `bytes` where the descriptor stands; false with errno set
// when it cannot (EIO for a write that took nothing).
bool writeAll(int fd, const void* bytes, std::size_t size);
// The same at `offset` (pwrite), leaving where the descriptor stands alone.
bool writeAllAt(int fd, const void* bytes, std::size_t size, off_t offset);

} // namespace files
