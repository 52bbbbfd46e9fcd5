// The control's state as its container keeps it: exact byte layout, loading
// without the setting rules, and refusal of a damaged state.

#include "capture/tests/ControlFixture.h"

using namespace automation;

namespace {

// Saves and loads the control's state through IPersistStreamInit and compares it with byte
// sequences built by hand. Expected states come from appendLE, so the layout is fixed here
// independently of the control's own writer. persist() asks the fixture's control for the
// interface anew at each call, and save() returns the bytes of one Save. The load tests then read
// the properties back through the automation calls, which shows what a container would see.
class Persistence : public ControlFixture {
protected:
    ComPtr<IPersistStreamInit> persist()
    {
        return control_.query<IPersistStreamInit>(IID_IPersistStreamInit);
    }
    std::vector<std::uint8_t> save()
    {
        std::vector<std::uint8_t> state;
        // Passing true also clears the modified mark. The check is an EXPECT because an ASSERT
        // cannot be used in a function that returns a value.
        EXPECT_EQ(persist()->Save(&state, true), S_OK);
        return state;
    }
};

// Writes the low byte first, whatever the byte order of the machine: 635 is 0x27B, so four bytes
// give 7B 02 00 00. Bits above the given byte count are dropped.
void appendLE(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The state the logger's main window keeps for its control.
std::vector<std::uint8_t> mainFormState()
{
    // Five 4-byte fields fill offsets 0 to 19 and the FileName length is at 20. With an empty name
    // Channels follows at 21, Format at 23, SamplesPerSec at 25, BitsPerSample at 29, BlockAlign
    // at 31 and AvgBytesPerSec at 33, 37 bytes in total. Tests that change single bytes depend on
    // these offsets.
    std::vector<std::uint8_t> s;
    appendLE(s, 0x00010000, 4);
    appendLE(s, 635, 4);
    appendLE(s, 582, 4);
    appendLE(s, 0, 4);
    appendLE(s, 20000, 4);
    s.push_back(0); // FileName ""
    appendLE(s, 1, 2);    // Channels
    appendLE(s, 1, 2);    // Format
    appendLE(s, 8000, 4); // SamplesPerSec
    appendLE(s, 8, 2);    // BitsPerSample
    appendLE(s, 1, 2);    // BlockAlign
    appendLE(s, 8000, 4); // AvgBytesPerSec
    return s;
}

TEST_F(Persistence, defaultsSaveAsTheDocumentedThirtySevenBytes)
{
    std::vector<std::uint8_t> expected;
    appendLE(expected, 0x00010000, 4);
    appendLE(expected, 635, 4);
    appendLE(expected, 582, 4);
    appendLE(expected, 0, 4);
    appendLE(expected, 1024, 4);
    expected.push_back(0);
    appendLE(expected, 2, 2);
    appendLE(expected, 1, 2);
    appendLE(expected, 11025, 4);
    appendLE(expected, 8, 2);
    appendLE(expected, 2, 2);
    // Consistent with the defaults above: 11025 samples of 2 bytes each give 22050.
    appendLE(expected, 22050, 4);
    EXPECT_EQ(save(), expected);
}

TEST_F(Persistence, theMainFormsStateLoadsAsStoredAndSavesBackTheSame)
{
    ASSERT_EQ(persist()->Load(mainFormState()), S_OK);
    EXPECT_EQ(getInt("BufferSize"), 20000);
    EXPECT_EQ(get("FileName").value, Variant::bstr(""));
    EXPECT_EQ(getInt("Channels"), 1);
    EXPECT_EQ(getInt("SamplesPerSec"), 8000);
    EXPECT_EQ(getInt("BitsPerSample"), 8);
    EXPECT_EQ(getInt("BlockAlign"), 1);
    EXPECT_EQ(getInt("AvgBytesPerSec"), 8000);
    // Saving must give back the bytes just loaded, including the leading fields that have no
    // property check here.
    EXPECT_EQ(save(), mainFormState());
}

TEST_F(Persistence, loadingDoesNotApplyTheSettingRules)
{
    std::vector<std::uint8_t> state = mainFormState();
    // 8000 is 0x1F40, stored as 40 1F 00 00, so changing two bytes is enough. Setting 48000 as a
    // property would turn it into 8000; loading must keep it.
    state[25] = 0x80; // SamplesPerSec 8000 -> 0xBB80 = 48000
    state[26] = 0xBB;
    ASSERT_EQ(persist()->Load(state), S_OK);
    EXPECT_EQ(getInt("SamplesPerSec"), 48000);
}

TEST_F(Persistence, fileNamesOfEveryLengthRoundTrip)
{
    struct Case {
        std::size_t length;
        // The 37 bytes already hold one length byte. A name of 255 needs three, hence the 2 added,
        // and one of 70000 needs seven, hence the 6.
        std::size_t stateSize;
    };
    // One length byte below 255; a longer form beyond.
    for (const Case c : {Case{0, 37}, Case{20, 57}, Case{254, 291}, Case{255, 37 + 2 + 255}, Case{300, 37 + 2 + 300},
                         Case{70000, 37 + 6 + 70000}}) {
        std::string name(c.length, 'x');
        // A running alphabet instead of one repeated letter lets the comparison catch characters
        // that are shifted or lost.
        for (std::size_t i = 0; i < name.size(); ++i)
            name[i] = static_cast<char>('a' + i % 26);
        ASSERT_EQ(put("FileName", Variant::bstr(name)).hr, S_OK);
        const std::vector<std::uint8_t> state = save();
        EXPECT_EQ(state.size(), c.stateSize) << c.length;

        // A second control starts with its own defaults, so the name it returns can have come only
        // from the saved bytes.
        auto other = createControl();
        auto otherPersist = other.query<IPersistStreamInit>(IID_IPersistStreamInit);
        ASSERT_EQ(otherPersist->Load(state), S_OK) << c.length;
        Variant value;
        ExcepInfo excep;
        std::uint32_t argError = 0;
        // Member 1 is FileName. It is called directly because the fixture's get() is not given a
        // control to ask.
        ASSERT_EQ(other->Invoke(1, DISPATCH_PROPERTYGET, {}, &value, &excep, &argError), S_OK);
        EXPECT_EQ(value.text, name) << c.length;
    }
}

TEST_F(Persistence, aDamagedStateIsRefusedAndLeavesTheDefaults)
{
    std::vector<std::vector<std::uint8_t>> damaged;
    const std::vector<std::uint8_t> good = mainFormState();
    // Takes each shorter beginning of a good state, from 0 to 36 bytes, so the cut falls once at
    // each position, inside fields as well as between them.
    for (std::size_t n = 0; n < good.size(); ++n)
        damaged.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<std::uint8_t> overrun = good;
    // The name claims 50 bytes while 16 are left after its length byte.
    overrun[20] = 50; // a FileName longer than what follows
    damaged.push_back(overrun);
    std::vector<std::uint8_t> longFormOverrun(good.begin(), good.begin() + 20);
    // Uses the longest length form: one FF, then FF FF, then the four-byte length 0x7FFFFFFF, with
    // no characters behind it. The loader has to refuse it by comparing with what is left.
    longFormOverrun.insert(longFormOverrun.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
    damaged.push_back(longFormOverrun);

    for (const auto& state : damaged) {
        // Moves BufferSize off its default before each load. Reading 1024 afterwards proves that a
        // refused load resets the control and neither keeps the old values nor leaves half of the
        // new ones.
        ASSERT_EQ(put("BufferSize", Variant::i4(4321)).hr, S_OK);
        EXPECT_EQ(persist()->Load(state), STG_E_READFAULT) << state.size();
        EXPECT_EQ(getInt("BufferSize"), 1024) << state.size();
        EXPECT_EQ(getInt("SamplesPerSec"), 11025) << state.size();
        EXPECT_EQ(get("FileName").value, Variant::bstr("")) << state.size();
    }
}

TEST_F(Persistence, resetSetsEveryDefault)
{
    // Loads values that mostly differ from the defaults, such as one channel and a buffer of
    // 20000, so that InitNew has something to undo.
    ASSERT_EQ(persist()->Load(mainFormState()), S_OK);
    ASSERT_EQ(put("FileName", Variant::bstr("/tmp/x.wav")).hr, S_OK);
    ASSERT_EQ(persist()->InitNew(), S_OK);
    EXPECT_EQ(get("FileName").value, Variant::bstr(""));
    EXPECT_EQ(getInt("Channels"), 2);
    EXPECT_EQ(getInt("Format"), 1);
    EXPECT_EQ(getInt("BitsPerSample"), 8);
    EXPECT_EQ(getInt("BlockAlign"), 2);
    EXPECT_EQ(getInt("SamplesPerSec"), 11025);
    EXPECT_EQ(getInt("AvgBytesPerSec"), 22050);
    EXPECT_EQ(getInt("BufferSize"), 1024);
    EXPECT_EQ(get("Recording").value, Variant::boolean(false));
}

} // namespace
