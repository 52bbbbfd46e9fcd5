// The capture control's saved state, loaded through the control's own
// persistence interface (created by class identifier, as its container does).
// A state that loads saves back to bytes that load and save the same again;
// a state in the documented layout saves back to exactly its own bytes (with
// the current layout version: a state of another version is read in the
// same layout and saved as the current one), and
// its properties read through the dispatch interface as stored (loading
// applies no setting rules).

#include "fuzz/FuzzCheck.h"
#include "capture/contract/PeltavoxContract.h"
#include "platform/automation/Creation.h"
#include "platform/automation/Interfaces.h"
#include "tests/support/ServerRegistration.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace automation;

namespace {

// The layout, read independently of the control: version, extent, stock
// mask, BufferSize, FileName, Channels, Format, SamplesPerSec, BitsPerSample,
// BlockAlign, AvgBytesPerSec; a text's length in its shortest form.
struct Layout {
    std::int32_t bufferSize = 0;
    std::string fileName;
    std::int16_t channels = 0, format = 0, bitsPerSample = 0, blockAlign = 0;
    std::int32_t samplesPerSec = 0, avgBytesPerSec = 0;
};

class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    template <class T>
    bool take(T& value)
    {
        if (bytes_.size() - at_ < sizeof value)
            return false;
        std::memcpy(&value, bytes_.data() + at_, sizeof value);
        at_ += sizeof value;
        return true;
    }
    bool text(std::string& value)
    {
        std::uint8_t k8 = 0;
        std::uint16_t k16 = 0;
        std::uint32_t length = 0;
        if (!take(k8))
            return false;
        length = k8;
        if (k8 == 0xFF) {
            if (!take(k16) || k16 < 0xFF)
                return false;
            length = k16;
            if (k16 == 0xFFFF && (!take(length) || length < 0xFFFF))
                return false;
        }
        if (bytes_.size() - at_ < length)
            return false;
        value.assign(reinterpret_cast<const char*>(bytes_.data() + at_), length);
        at_ += length;
        return true;
    }
    bool atEnd() const { return at_ == bytes_.size(); }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
};

std::optional<Layout> readLayout(const std::vector<std::uint8_t>& bytes)
{
    Reader in(bytes);
    Layout s;
    std::uint32_t version, mask;
    std::int32_t cx, cy;
    if (in.take(version) && in.take(cx) && in.take(cy) && in.take(mask) && in.take(s.bufferSize)
        && in.text(s.fileName) && in.take(s.channels) && in.take(s.format) && in.take(s.samplesPerSec)
        && in.take(s.bitsPerSample) && in.take(s.blockAlign) && in.take(s.avgBytesPerSec) && in.atEnd())
        return s;
    return std::nullopt;
}

ComPtr<IDispatch> createControl()
{
    const std::string registered =
        testsupport::registerServer(PELTAVOX_LIBRARY, fuzzcheck::scratchFolder() + "/data");
    if (!registered.empty()) {
        std::fprintf(stderr, "%s\n", registered.c_str());
        std::abort();
    }
    ComPtr<IDispatch> control;
    std::string why;
    if (createInstance(peltavox::CLSID_Peltavox, IID_IDispatch, control.put(), &why) != S_OK) {
        std::fprintf(stderr, "the control cannot be created: %s\n", why.c_str());
        std::abort();
    }
    return control;
}

Variant property(IDispatch& control, const char* name)
{
    std::vector<DISPID> ids;
    FUZZ_CHECK(control.GetIDsOfNames({name}, ids) == S_OK && ids.size() == 1);
    Variant value;
    ExcepInfo excep;
    std::uint32_t argError = 0;
    FUZZ_CHECK(control.Invoke(ids[0], DISPATCH_PROPERTYGET, {}, &value, &excep, &argError) == S_OK);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (fuzzcheck::quietDebugChannel(), true);
    (void)quiet;
    static const ComPtr<IDispatch> control = createControl();
    static const ComPtr<IPersistStreamInit> persist = control.query<IPersistStreamInit>(IID_IPersistStreamInit);
    FUZZ_CHECK(persist);

    const std::vector<std::uint8_t> state(data, data + size);
    const std::optional<Layout> layout = readLayout(state);
    if (persist->Load(state) != S_OK) {
        FUZZ_CHECK(!layout);
        return 0;
    }
    std::vector<std::uint8_t> saved;
    FUZZ_CHECK(persist->Save(&saved, true) == S_OK);
    if (layout) {
        std::vector<std::uint8_t> expected = state;
        const std::uint32_t current = 0x00010000;
        std::memcpy(expected.data(), &current, sizeof current);
        FUZZ_CHECK(saved == expected);
        FUZZ_CHECK(property(*control.get(), "BufferSize").integer == layout->bufferSize);
        FUZZ_CHECK(property(*control.get(), "FileName").text == layout->fileName);
        FUZZ_CHECK(property(*control.get(), "Channels").integer == layout->channels);
        FUZZ_CHECK(property(*control.get(), "Format").integer == layout->format);
        FUZZ_CHECK(property(*control.get(), "SamplesPerSec").integer == layout->samplesPerSec);
        FUZZ_CHECK(property(*control.get(), "BitsPerSample").integer == layout->bitsPerSample);
        FUZZ_CHECK(property(*control.get(), "BlockAlign").integer == layout->blockAlign);
        FUZZ_CHECK(property(*control.get(), "AvgBytesPerSec").integer == layout->avgBytesPerSec);
    }
    FUZZ_CHECK(persist->Load(saved) == S_OK);
    std::vector<std::uint8_t> again;
    FUZZ_CHECK(persist->Save(&again, true) == S_OK);
    FUZZ_CHECK(again == saved);
    return 0;
}
