/*
 * Moves a control's values into or out of a byte stream, or sets them to defaults, according to
 * the mode. The exchange methods rest on put, which appends, and take, which advances a read
 * position and remembers a failure. The stream holds no names or types, so values must be
 * exchanged in the same order and widths when saving and loading.
 */
#include "platform/control/PropExchange.h"

#include <cstring>

namespace control {
namespace {

// The stream is little-endian; so is every machine this runs on, which the
// static_assert makes sure of rather than byte-swapping by hand.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the state stream is little-endian");

} // namespace

// Copies all of count or nothing: on failure out and readPos_ stay as they were. readPos_ never
// exceeds the size, so the subtraction cannot wrap; with 6 bytes and readPos_ at 4, asking for 4
// compares 2 < 4 and fails.
bool PropExchange::take(void* out, std::size_t count)
{
    if (failed_ || stream_.size() - readPos_ < count) {
        failed_ = true;
        return false;
    }
    std::memcpy(out, stream_.data() + readPos_, count);
    readPos_ += count;
    return true;
}

void PropExchange::put(const void* data, std::size_t count)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    stream_.insert(stream_.end(), bytes, bytes + count);
}

// Saving writes current, whatever version held, and sets version to it, so code that runs
// afterwards sees the layout being written.
void PropExchange::exchangeVersion(std::uint32_t& version, std::uint32_t current)
{
    switch (mode_) {
    case Mode::Save: put(&current, sizeof current); version = current; break;
    case Mode::Load: if (!take(&version, sizeof version)) version = current; break;
    case Mode::Reset: version = current; break;
    }
}

void PropExchange::exchangeULong(std::uint32_t& value, std::uint32_t defaultValue)
{
    switch (mode_) {
    case Mode::Save: put(&value, sizeof value); break;
    case Mode::Load: if (!take(&value, sizeof value)) value = defaultValue; break;
    case Mode::Reset: value = defaultValue; break;
    }
}

void PropExchange::exchangeLong(std::int32_t& value, std::int32_t defaultValue)
{
    switch (mode_) {
    case Mode::Save: put(&value, sizeof value); break;
    case Mode::Load: if (!take(&value, sizeof value)) value = defaultValue; break;
    case Mode::Reset: value = defaultValue; break;
    }
}

void PropExchange::exchangeShort(std::int16_t& value, std::int16_t defaultValue)
{
    switch (mode_) {
    case Mode::Save: put(&value, sizeof value); break;
    case Mode::Load: if (!take(&value, sizeof value)) value = defaultValue; break;
    case Mode::Reset: value = defaultValue; break;
    }
}

void PropExchange::exchangeText(std::string& value, const std::string& defaultValue)
{
    if (mode_ == Mode::Reset) {
        value = defaultValue;
        return;
    }
    if (mode_ == Mode::Save) {
        const std::size_t n = value.size();
        // 255 cannot take the short form, since 0xFF is the marker: a length of 254 is stored as
        // FE, 255 as FF FF 00, and 65535 as FF FF FF FF FF 00 00.
        if (n < 0xFF) {
            const std::uint8_t k = static_cast<std::uint8_t>(n);
            put(&k, 1);
        } else if (n < 0xFFFF) {
            const std::uint8_t marker = 0xFF;
            const std::uint16_t k = static_cast<std::uint16_t>(n);
            put(&marker, 1);
            put(&k, 2);
        } else {
            const std::uint8_t marker = 0xFF;
            const std::uint16_t marker16 = 0xFFFF;
            const std::uint32_t k = static_cast<std::uint32_t>(n);
            put(&marker, 1);
            put(&marker16, 2);
            put(&k, 4);
        }
        put(value.data(), n);
        return;
    }
    std::uint8_t k8 = 0;
    std::uint32_t length = 0;
    if (take(&k8, 1)) {
        length = k8;
        std::uint16_t k16 = 0;
        if (k8 == 0xFF && take(&k16, 2)) {
            length = k16;
            std::uint32_t k32 = 0;
            if (k16 == 0xFFFF && take(&k32, 4))
                length = k32;
        }
    }
    // Also catches a length cut short above, and holds the claimed length against the bytes left
    // before a string is built from it.
    if (failed_ || stream_.size() - readPos_ < length) {
        failed_ = true;
        value = defaultValue;
        return;
    }
    value.assign(reinterpret_cast<const char*>(stream_.data() + readPos_), length);
    readPos_ += length;
}

} // namespace control
