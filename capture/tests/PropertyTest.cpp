// The control's properties as a container sees them: setting rules, conversion
// by the automation layer, read-only Recording, unknown members.

#include "capture/tests/ControlFixture.h"
#include "tests/support/TestNames.h"

using namespace automation;

namespace {

// Drives the control through property puts and gets, as a container would. The table-driven test
// applies a list of assignments in order and then reads back six format properties, so one case
// shows both the rule for the value set and its effect on the values derived from it. The
// remaining tests cover what the table cannot: failed conversions, text storage, a refused put,
// lookup by name and id, and the modified flag. gtest builds a new fixture for each test and each
// table row.
struct Assignment {
    const char* name;
    Variant value;
};

// The order of the assignments matters, and a property may occur twice: one case sets Format to 2,
// stores a value, then sets Format back to 1. The expected numbers are filled by position.
struct RuleCase {
    const char* what;
    std::vector<Assignment> assignments;
    // Expected after them: Channels, Format, BitsPerSample, BlockAlign, SamplesPerSec, AvgBytesPerSec.
    std::int32_t channels, format, bits, blockAlign, rate, avgBytes;
};

class PropertyRules : public ControlFixture, public ::testing::WithParamInterface<RuleCase> {};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of RuleCase; a
// failing case is then printed by its description instead of as raw bytes.
void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << c.what;
}

TEST_P(PropertyRules, settingAPropertyAppliesItsRule)
{
    const RuleCase& c = GetParam();
    // A value that a rule replaces still gives S_OK. The assertion ends the case at the first
    // refused put, before the getters compare a half-applied list.
    for (const Assignment& a : c.assignments)
        ASSERT_EQ(put(a.name, a.value).hr, S_OK) << a.name;
    EXPECT_EQ(getInt("Channels"), c.channels);
    EXPECT_EQ(getInt("Format"), c.format);
    EXPECT_EQ(getInt("BitsPerSample"), c.bits);
    EXPECT_EQ(getInt("BlockAlign"), c.blockAlign);
    EXPECT_EQ(getInt("SamplesPerSec"), c.rate);
    EXPECT_EQ(getInt("AvgBytesPerSec"), c.avgBytes);
}

// With format 1, block alignment is channels * bits / 8 and the byte rate is that times the sample
// rate: 2 * 16 / 8 = 4, and 4 * 44100 = 176400. With format 2 nothing is recomputed, so 2 and
// 22050 remain from the defaults. In the wrapping case 32767 * 16 / 8 = 65534 reads as -2 in a
// signed 16-bit value, and -2 * 11025 = -22050.
const RuleCase kRuleCases[] = {
    {"defaults", {}, 2, 1, 8, 2, 11025, 22050},
    {"channels 0 becomes 1", {{"Channels", Variant::i4(0)}}, 1, 1, 8, 1, 11025, 11025},
    {"negative channels become 1", {{"Channels", Variant::i4(-3)}}, 1, 1, 8, 1, 11025, 11025},
    {"12 bits become 8", {{"BitsPerSample", Variant::i4(12)}}, 2, 1, 8, 2, 11025, 22050},
    {"48000 becomes 8000", {{"SamplesPerSec", Variant::i4(48000)}}, 2, 1, 8, 2, 8000, 16000},
    {"format 0 becomes 1", {{"Format", Variant::i4(0)}}, 2, 1, 8, 2, 11025, 22050},
    {"negative format becomes 1", {{"Format", Variant::i4(-7)}}, 2, 1, 8, 2, 11025, 22050},
    {"the logger's order, 44100 16 2",
     {{"SamplesPerSec", Variant::i4(44100)}, {"BitsPerSample", Variant::i2(16)}, {"Channels", Variant::i2(2)}},
     2, 1, 16, 4, 44100, 176400},
    {"the logger's order, 22050 16 1",
     {{"SamplesPerSec", Variant::i4(22050)}, {"BitsPerSample", Variant::i2(16)}, {"Channels", Variant::i2(1)}},
     1, 1, 16, 2, 22050, 44100},
    {"a 16-bit value for the 32-bit rate", {{"SamplesPerSec", Variant::i2(8000)}}, 2, 1, 8, 2, 8000, 16000},
    {"block alignment recomputes only the rate", {{"BlockAlign", Variant::i4(3)}}, 2, 1, 8, 3, 11025, 33075},
    {"bytes per second is only stored", {{"AvgBytesPerSec", Variant::i4(1)}}, 2, 1, 8, 2, 11025, 1},
    {"format 2 stores values without rules",
     {{"Format", Variant::i4(2)}, {"Channels", Variant::i4(0)}, {"SamplesPerSec", Variant::i4(48000)},
      {"BitsPerSample", Variant::i4(12)}},
     0, 2, 12, 2, 48000, 22050},
    {"bits use the stored channels without their lower limit",
     {{"Format", Variant::i4(2)}, {"Channels", Variant::i4(0)}, {"Format", Variant::i4(1)},
      {"BitsPerSample", Variant::i4(16)}},
     0, 1, 16, 0, 11025, 0},
    {"16-bit block alignment wraps",
     {{"BitsPerSample", Variant::i4(16)}, {"Channels", Variant::i4(32767)}},
     32767, 1, 16, -2, 11025, -22050},
    {"text that is a number converts", {{"Channels", Variant::bstr(" 1 ")}}, 1, 1, 8, 1, 11025, 11025},
};

// gtest requires unique names within a suite, so no two descriptions may map to the same test
// name.
INSTANTIATE_TEST_SUITE_P(Rules, PropertyRules, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return testsupport::testNameOf(info.param.what); });

using Properties = ControlFixture;

TEST_F(Properties, valuesTheAutomationLayerCannotConvertNeverReachTheControl)
{
    EXPECT_EQ(put("Channels", Variant::bstr("two")).hr, DISP_E_TYPEMISMATCH);
    EXPECT_EQ(put("Channels", Variant::bstr("")).hr, DISP_E_TYPEMISMATCH);
    // 70000 does not fit a signed 16-bit value, whereas 48000 for the 32-bit rate converts and
    // reaches the control's own rule.
    EXPECT_EQ(put("BitsPerSample", Variant::i4(70000)).hr, DISP_E_OVERFLOW);
    EXPECT_EQ(put("SamplesPerSec", Variant::bstr("99999999999")).hr, DISP_E_OVERFLOW);
    // The defaults are still there, so no failed conversion stored a partial or zero value.
    EXPECT_EQ(getInt("Channels"), 2);
    EXPECT_EQ(getInt("BitsPerSample"), 8);
    EXPECT_EQ(getInt("SamplesPerSec"), 11025);
}

TEST_F(Properties, fileNameIsStoredAsGiven)
{
    ASSERT_EQ(put("FileName", Variant::bstr("  ")).hr, S_OK);
    EXPECT_EQ(get("FileName").value, Variant::bstr("  "));
    // A number put into the text property arrives as its decimal text.
    ASSERT_EQ(put("FileName", Variant::i4(42)).hr, S_OK);
    EXPECT_EQ(get("FileName").value, Variant::bstr("42"));
}

TEST_F(Properties, recordingIsReadOnly)
{
    EXPECT_EQ(get("Recording").value, Variant::boolean(false));
    const CallResult r = put("Recording", Variant::boolean(true));
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(r.excep.scode, hr(0x800A017F));
    EXPECT_EQ(r.excep.description, "Property is read-only.");
    EXPECT_EQ(r.excep.helpContext, 0u);
    EXPECT_EQ(get("Recording").value, Variant::boolean(false));
}

TEST_F(Properties, unknownMembersGiveTheStandardResults)
{
    std::vector<DISPID> ids;
    EXPECT_EQ(control_->GetIDsOfNames({"Volume"}, ids), DISP_E_UNKNOWNNAME);
    // Lookup ignores case, and the ids come back in the order of the names asked for.
    ASSERT_EQ(control_->GetIDsOfNames({"recordstart", "ABOUTBOX", "bufferSize"}, ids), S_OK);
    EXPECT_EQ(ids, (std::vector<DISPID>{10, -552, 8}));

    Variant result;
    ExcepInfo excep;
    std::uint32_t argError = 0;
    for (DISPID bad : {0, 13, -1, 1000000, INT32_MIN})
        EXPECT_EQ(control_->Invoke(bad, DISPATCH_PROPERTYGET, {}, &result, &excep, &argError), DISP_E_MEMBERNOTFOUND)
            << bad;
    // Id 10 is the RecordStart method, as the lookup above shows, so it exists but cannot be the
    // target of a property put.
    EXPECT_EQ(control_->Invoke(10, DISPATCH_PROPERTYPUT, DispParams{{Variant::i4(1)}}, nullptr, &excep, &argError),
              DISP_E_MEMBERNOTFOUND);
}

TEST_F(Properties, everyChangeMarksTheControlModified)
{
    auto persist = control_.query<IPersistStreamInit>(IID_IPersistStreamInit);
    ASSERT_TRUE(persist);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    for (const char* name : {"AvgBytesPerSec", "BufferSize", "Format", "Channels"}) {
        std::vector<std::uint8_t> state;
        // Passing true clears the modified flag. Without this, the flag left by the previous
        // property would let the next one pass unchecked.
        persist->Save(&state, true);
        ASSERT_EQ(persist->IsDirty(), S_FALSE);
        // For Format, 1 is already the stored value, so a put marks the control modified even when
        // nothing changes.
        put(name, Variant::i4(1));
        EXPECT_EQ(persist->IsDirty(), S_OK) << name;
    }
}

} // namespace
