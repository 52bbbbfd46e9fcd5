#pragma once
// Property exchange: one routine of a control describes its persistent
// properties, and the same routine saves them, loads them and resets them to
// their defaults, so the three can never disagree on order or defaults.
//
// The byte stream is little-endian: 32-bit and 16-bit integers as they are, text
// as a length and the bytes with no terminator. The length is one byte below
// 255; otherwise 0xFF and a 16-bit length below 0xFFFF; otherwise 0xFF, 0xFFFF
// and a 32-bit length.
//
// Loading never reads past the end of the stream: a value that is not complete
// marks the exchange failed, leaves that value at its default and makes every
// later value read as its default too; the caller then refuses the stream.

#include <cstdint>
#include <string>
#include <vector>

namespace control {

class PropExchange {
public:
    enum class Mode { Save, Load, Reset };

    static PropExchange saver() { return PropExchange(Mode::Save, {}); }
    static PropExchange loader(std::vector<std::uint8_t> stream) { return PropExchange(Mode::Load, std::move(stream)); }
    static PropExchange resetter() { return PropExchange(Mode::Reset, {}); }

    Mode mode() const { return mode_; }
    bool isLoading() const { return mode_ == Mode::Load; }
    bool failed() const { return failed_; }
    const std::vector<std::uint8_t>& stream() const { return stream_; }

    // The version of the layout: saved as given; on load the stored version is
    // read into `version` (a state of another version is read in the same layout).
    void exchangeVersion(std::uint32_t& version, std::uint32_t current);
    void exchangeLong(std::int32_t& value, std::int32_t defaultValue);
    void exchangeULong(std::uint32_t& value, std::uint32_t defaultValue);
    void exchangeShort(std::int16_t& value, std::int16_t defaultValue);
    void exchangeText(std::string& value, const std::string& defaultValue);

private:
    PropExchange(Mode mode, std::vector<std::uint8_t> stream) : mode_(mode), stream_(std::move(stream)) {}
    bool take(void* out, std::size_t count);
    void put(const void* data, std::size_t count);

    Mode mode_;
    std::vector<std::uint8_t> stream_;
    std::size_t readPos_ = 0;
    bool failed_ = false;
};

} // namespace control
