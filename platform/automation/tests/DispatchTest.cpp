/*
 * Checks the layer between a caller's invoke request and an object's callbacks, using a made-up
 * recorder interface. The fixture's callbacks keep property values in a map and count the puts and
 * calls that reach them, so a test can tell a request refused by the layer from one the object
 * saw. Requests go through a helper that first resets the result, exception and argument index to
 * known values; tests of null outputs or missing callbacks call invokeMember directly. The last
 * tests cover the mapping from member names to ids.
 */
#include "platform/automation/Dispatch.h"

#include <gtest/gtest.h>

#include <map>

using namespace automation;

namespace {

// The ids 0 and 3 belong to no member, and the unknown-member test relies on that.
constexpr DISPID kFileName = 1, kChannels = 2, kBufferSize = 8, kRecording = 9, kRecordStart = 10, kRaises = 12,
                 kFails = 13, kThrowsOddly = 14;
constexpr HRESULT kNoFileName = hr(0x800A03E8);
const std::string kSource = "TEST.Recorder";

InterfaceDesc recorderInterface()
{
    InterfaceDesc iface;
    iface.name = "_DRecorder";
    iface.members = {
        {"FileName", kFileName, MemberKind::Property, VarType::Bstr, {}},
        {"Channels", kChannels, MemberKind::Property, VarType::I2, {}},
        {"BufferSize", kBufferSize, MemberKind::Property, VarType::I4, {}},
        {"Recording", kRecording, MemberKind::Property, VarType::Bool, {}},
        {"RecordStart", kRecordStart, MemberKind::Method, VarType::I2, {}},
        {"AboutBox", DISPID_ABOUTBOX, MemberKind::Method, VarType::Empty, {}},
        {"Raises", kRaises, MemberKind::Method, VarType::Empty, {}},
        {"Fails", kFails, MemberKind::Method, VarType::Empty, {}},
        {"ThrowsOddly", kThrowsOddly, MemberKind::Method, VarType::Empty, {}},
    };
    return iface;
}

// An object behind the layer: it records what reached it.
class DispatchTest : public ::testing::Test {
protected:
    DispatchTest()
    {
        // Indexing the map inserts an empty Variant for an id that has no value yet, so a get
        // never fails here.
        callbacks_.get = [this](const MemberDesc& m) { return store_[m.dispid]; };
        callbacks_.put = [this](const MemberDesc& m, const Variant& v) {
            // Counted before anything can throw, so a put that the object itself rejects still
            // shows as having reached it. The calls below are counted the same way.
            ++puts_;
            if (m.dispid == kRecording)
                throw DispatchError(CTL_E_SETNOTSUPPORTED, {});
            store_[m.dispid] = v;
        };
        callbacks_.call = [this](const MemberDesc& m) -> Variant {
            ++calls_;
            switch (m.dispid) {
            case kRecordStart: return Variant::i2(-1);
            // Carries all three parts of a raised error: the code, a text and the help context 7.
            case kRaises: throw DispatchError(kNoFileName, "RecordStart without FileName.", 7);
            case kFails: throw std::runtime_error("disk on fire");
            // An int does not derive from std::exception, so a handler for that type alone would
            // let it through.
            case kThrowsOddly: throw 5;
            default: return {};
            }
        };
        store_[kFileName] = Variant::bstr("a.wav");
        store_[kChannels] = Variant::i2(2);
        store_[kBufferSize] = Variant::i4(1024);
        store_[kRecording] = Variant::boolean(false);
    }

    // The outputs are filled with values no call here produces, \"unset\" and 99, so a test can
    // tell an output left untouched from one that was written.
    HRESULT invoke(DISPID id, std::uint16_t flags, std::vector<Variant> args = {})
    {
        result_ = Variant::bstr("unset");
        excep_ = ExcepInfo{};
        argError_ = 99;
        return invokeMember(iface_, kSource, id, flags, DispParams{std::move(args)}, &result_, &excep_, &argError_,
                            callbacks_);
    }

    InterfaceDesc iface_ = recorderInterface();
    MemberCallbacks callbacks_;
    std::map<DISPID, Variant> store_;
    int puts_ = 0;
    int calls_ = 0;
    Variant result_;
    ExcepInfo excep_;
    std::uint32_t argError_ = 99;
};

TEST_F(DispatchTest, propertyGetAnswersGetAloneOrCombinedWithMethod)
{
    // The cast is needed because combining two 16-bit flags with | gives an int, and the elements
    // of the list must all have one type.
    for (std::uint16_t flags : {DISPATCH_PROPERTYGET, std::uint16_t(DISPATCH_PROPERTYGET | DISPATCH_METHOD)}) {
        ASSERT_EQ(invoke(kChannels, flags), S_OK);
        EXPECT_EQ(result_, Variant::i2(2));
    }
    EXPECT_EQ(invoke(kChannels, DISPATCH_METHOD), DISP_E_MEMBERNOTFOUND);
    // A caller may pass null for the result, the exception and the argument index when it wants
    // none of them.
    EXPECT_EQ(invokeMember(iface_, kSource, kFileName, DISPATCH_PROPERTYGET, {}, nullptr, nullptr, nullptr, callbacks_),
              S_OK);
}

TEST_F(DispatchTest, putConvertsToTheDeclaredTypeAndRefusesWhatDoesNotConvert)
{
    // The stored value counts only in rows that succeed. True becomes -1, the automation value for
    // true; 70000 is above the I2 limit of 32767, and 99999999999 above the I4 limit of
    // 2147483647. An empty string is a type mismatch, not zero.
    const struct {
        DISPID member;
        Variant value;
        HRESULT result;
        Variant stored;
    } cases[] = {
        {kChannels, Variant::bstr("  12 "), S_OK, Variant::i2(12)},
        {kChannels, Variant::i4(-3), S_OK, Variant::i2(-3)},
        {kChannels, Variant::boolean(true), S_OK, Variant::i2(-1)},
        {kChannels, Variant::bstr("abc"), DISP_E_TYPEMISMATCH, {}},
        {kChannels, Variant::bstr(""), DISP_E_TYPEMISMATCH, {}},
        {kChannels, Variant::i4(70000), DISP_E_OVERFLOW, {}},
        {kBufferSize, Variant::bstr("99999999999"), DISP_E_OVERFLOW, {}},
        {kBufferSize, Variant::bstr("4096"), S_OK, Variant::i4(4096)},
        {kFileName, Variant::i4(17), S_OK, Variant::bstr("17")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "member " << c.member << " value '" << displayText(c.value) << "'");
        // The rows share one store, so a refused put is compared with what the row before it left.
        // For \"abc\" that is -1, stored by the boolean row, not the initial 2.
        const Variant before = store_[c.member];
        const int putsBefore = puts_;
        EXPECT_EQ(invoke(c.member, DISPATCH_PROPERTYPUT, {c.value}), c.result);
        if (c.result == S_OK) {
            EXPECT_EQ(store_[c.member], c.stored);
            EXPECT_EQ(argError_, 99u);
        } else {
            EXPECT_EQ(puts_, putsBefore) << "the object saw a value the layer refused";
            EXPECT_EQ(store_[c.member], before);
            // 0 is the index of the only argument, the one that did not convert. After a success
            // the index keeps its preset 99.
            EXPECT_EQ(argError_, 0u);
        }
    }
}

TEST_F(DispatchTest, wrongNumberOfArgumentsIsRefusedBeforeTheObject)
{
    EXPECT_EQ(invoke(kChannels, DISPATCH_PROPERTYPUT), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(invoke(kChannels, DISPATCH_PROPERTYPUT, {Variant::i2(1), Variant::i2(2)}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(invoke(kChannels, DISPATCH_PROPERTYGET, {Variant::i2(1)}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(invoke(kRecordStart, DISPATCH_METHOD, {Variant::i2(1)}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(puts_, 0);
    EXPECT_EQ(calls_, 0);
    // A refused call must leave the caller's result alone, so the preset text is still there.
    EXPECT_EQ(result_, Variant::bstr("unset"));
}

TEST_F(DispatchTest, unknownMemberOrWrongCallKindIsMemberNotFound)
{
    // A put is given its one argument so that a wrong argument count cannot be the reason for the
    // refusal.
    for (DISPID id : {0, 3, DISPID_UNKNOWN, DISPID_PROPERTYPUT})
        for (std::uint16_t flags : {DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT})
            EXPECT_EQ(invoke(id, flags, flags == DISPATCH_PROPERTYPUT ? std::vector{Variant::i2(1)}
                                                                      : std::vector<Variant>{}),
                      DISP_E_MEMBERNOTFOUND)
                << "dispid " << id << " flags " << flags;
    EXPECT_EQ(invoke(kRecordStart, DISPATCH_PROPERTYPUT, {Variant::i2(1)}), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(invoke(kRecordStart, DISPATCH_PROPERTYGET), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(invoke(kChannels, DISPATCH_PROPERTYPUTREF, {Variant::i2(1)}), DISP_E_MEMBERNOTFOUND);
    // Both counters only ever go up, so a sum of 0 proves that neither kind of callback ran.
    EXPECT_EQ(puts_ + calls_, 0);
}

TEST_F(DispatchTest, methodIsCalledAndItsResultReturned)
{
    ASSERT_EQ(invoke(kRecordStart, DISPATCH_METHOD), S_OK);
    EXPECT_EQ(result_, Variant::i2(-1));
    ASSERT_EQ(invoke(DISPID_ABOUTBOX, DISPATCH_METHOD | DISPATCH_PROPERTYGET), S_OK);
    // The method returns nothing, yet the result is written: the preset text has been replaced by
    // an empty Variant.
    EXPECT_EQ(result_, Variant{});
    EXPECT_EQ(invokeMember(iface_, kSource, kRecordStart, DISPATCH_METHOD, {}, nullptr, nullptr, nullptr, callbacks_),
              S_OK);
    EXPECT_EQ(calls_, 3);
}

TEST_F(DispatchTest, raisedErrorReachesTheCallerAsAnException)
{
    ASSERT_EQ(invoke(kRaises, DISPATCH_METHOD), DISP_E_EXCEPTION);
    // The error travels in scode, and code stays 0, since only one of the two may be filled in.
    EXPECT_EQ(excep_.code, 0);
    EXPECT_EQ(excep_.source, kSource);
    EXPECT_EQ(excep_.description, "RecordStart without FileName.");
    EXPECT_EQ(excep_.helpContext, 7u);
    EXPECT_EQ(excep_.scode, kNoFileName);
    EXPECT_EQ(result_, Variant::bstr("unset"));

    // A property that cannot be set, raised without a text of its own.
    ASSERT_EQ(invoke(kRecording, DISPATCH_PROPERTYPUT, {Variant::boolean(true)}), DISP_E_EXCEPTION);
    EXPECT_EQ(excep_.scode, CTL_E_SETNOTSUPPORTED);
    // The callback threw with an empty text, so this wording was supplied by the layer from the
    // error code.
    EXPECT_EQ(excep_.description, "Property is read-only.");
    // The callback throws before it stores anything, so the old value remains.
    EXPECT_EQ(store_[kRecording], Variant::boolean(false));

    EXPECT_EQ(invokeMember(iface_, kSource, kRaises, DISPATCH_METHOD, {}, nullptr, nullptr, nullptr, callbacks_),
              DISP_E_EXCEPTION);
}

TEST_F(DispatchTest, noExceptionOfAMemberEverLeavesInvoke)
{
    // A plain C++ exception carries no HRESULT, so it is reported as E_FAIL with what() as its
    // description.
    ASSERT_EQ(invoke(kFails, DISPATCH_METHOD), DISP_E_EXCEPTION);
    EXPECT_EQ(excep_.scode, E_FAIL);
    EXPECT_EQ(excep_.description, "disk on fire");
    EXPECT_EQ(excep_.source, kSource);

    ASSERT_EQ(invoke(kThrowsOddly, DISPATCH_METHOD), DISP_E_EXCEPTION);
    EXPECT_EQ(excep_.scode, E_FAIL);
    // A thrown int has no text to pass on, so the standard description of E_FAIL takes its place.
    EXPECT_EQ(excep_.description, standardDescription(E_FAIL));
}

TEST_F(DispatchTest, missingCallbackIsMemberNotFound)
{
    // The interface does declare these members, and the flags and argument counts are right, so
    // the answer can come only from the callbacks that are not set.
    const MemberCallbacks none;
    Variant result;
    EXPECT_EQ(invokeMember(iface_, kSource, kChannels, DISPATCH_PROPERTYGET, {}, &result, nullptr, nullptr, none),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(invokeMember(iface_, kSource, kChannels, DISPATCH_PROPERTYPUT, {{Variant::i2(1)}}, &result, nullptr,
                           nullptr, none),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(invokeMember(iface_, kSource, kRecordStart, DISPATCH_METHOD, {}, &result, nullptr, nullptr, none),
              DISP_E_MEMBERNOTFOUND);
}

TEST(IdsOfNames, findsNamesWithoutRegardToCase)
{
    const InterfaceDesc iface = recorderInterface();
    std::vector<DISPID> ids;
    ASSERT_EQ(idsOfNames(iface, {"channels", "FILENAME", "RecordStart", "aboutbox"}, ids), S_OK);
    EXPECT_EQ(ids, (std::vector<DISPID>{kChannels, kFileName, kRecordStart, DISPID_ABOUTBOX}));
}

TEST(IdsOfNames, unknownNamesGetDispidUnknownInTheirPlace)
{
    const InterfaceDesc iface = recorderInterface();
    // Filled beforehand to show that the ids are replaced, not appended to.
    std::vector<DISPID> ids{123, 456};
    // Names must match in full: a shortened name, an empty one and one with a trailing blank are
    // all unknown. One unknown name fails the whole call, but the known name still gets its id at
    // its own position.
    EXPECT_EQ(idsOfNames(iface, {"Channel", "Channels", "", "Channels "}, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids, (std::vector<DISPID>{DISPID_UNKNOWN, kChannels, DISPID_UNKNOWN, DISPID_UNKNOWN}));
    // An empty request succeeds and clears the four ids left by the call before.
    EXPECT_EQ(idsOfNames(iface, {}, ids), S_OK);
    EXPECT_TRUE(ids.empty());
}

} // namespace
