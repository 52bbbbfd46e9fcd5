// The control's properties: reading, setting with their rules, persistence,
// design-time drawing and the About box.

#include "capture/PeltavoxCtrl.h"
#include "capture/PeltavoxIds.h"
#include "capture/Resources.h"

using namespace automation;
using namespace peltavox;

namespace {

// 24 by 22 pixels at 96 pixels to the inch, in HIMETRIC (0.01 mm).
constexpr Size kInitialExtent{635, 582};

// Builds the class description that the constructor hands to ControlBase, once for each control
// made. The two indexes point into typeLibrary(), where interface 0 is _DPeltavox and class 0 is
// Peltavox, so they must change along with the order there.
control::ControlClassInfo controlClassInfo()
{
    control::ControlClassInfo info;
    info.clsid = CLSID_Peltavox;
    info.progId = kControlProgId;
    info.userTypeName = resources::string(resources::IDS_PELTAVOX);
    info.typeLibrary = &typeLibrary();
    info.interfaceIndex = 0;
    info.classIndex = 0;
    info.miscStatus = kMiscStatus;
    info.propertyPages = {CLSID_PeltavoxPropPage};
    info.initialExtent = kInitialExtent;
    info.windowsModule = windowsModulePath();
    return info;
}

// Two's-complement products and narrowing: the rules' 16- and 32-bit arithmetic
// wraps like the fields it is stored in, whatever values the caller chose.
std::int32_t wrappingProduct(std::int32_t a, std::int32_t b)
{
    // Signed overflow is undefined in C++, so the factors are multiplied as unsigned: 100000 *
    // 30000 comes out as -1294967296.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

std::int16_t blockAlignOf(std::int16_t bits, std::int16_t channels)
{
    // The product is formed in 32 bits and only the quotient is narrowed: 16 bits and 2 channels
    // give 4, while 16 bits and 32767 channels give 65534, stored as -2.
    return static_cast<std::int16_t>(static_cast<std::int32_t>(bits) * channels / 8);
}

} // namespace

CPeltavoxCtrl::CPeltavoxCtrl(std::atomic<long>& liveObjects) : ControlBase(controlClassInfo(), liveObjects) {}

Variant CPeltavoxCtrl::getProperty(const MemberDesc& member)
{
    switch (member.dispid) {
    case dispidFileName: return Variant::bstr(FileName);
    case dispidChannels: return Variant::i2(Channels);
    case dispidFormat: return Variant::i2(Format);
    case dispidBitsPerSample: return Variant::i2(BitsPerSample);
    case dispidBlockAlign: return Variant::i2(BlockAlign);
    case dispidSamplesPerSec: return Variant::i4(SamplesPerSec);
    case dispidAvgBytesPerSec: return Variant::i4(AvgBytesPerSec);
    case dispidBufferSize: return Variant::i4(BufferSize);
    case dispidRecording: return Variant::boolean(IsRecording != 0);
    case dispidFirstFrameTime: return Variant::bstr(firstFrameText_);
    default: throw DispatchError(DISP_E_MEMBERNOTFOUND, standardDescription(DISP_E_MEMBERNOTFOUND));
    }
}

void CPeltavoxCtrl::putProperty(const MemberDesc& member, const Variant& value)
{
    // Keeps the low 16 bits, so 65537 arrives as 1. It is worked out for every member but used
    // only by the 16-bit ones.
    const auto i2 = static_cast<std::int16_t>(value.integer);
    switch (member.dispid) {
    case dispidFileName: FileName = value.text; break;
    // The raw value is stored first and the rule then corrects the field in place, so a later get
    // returns the corrected value.
    case dispidChannels: Channels = i2; OnChannelsChanged(); break;
    case dispidFormat: Format = i2; OnFormatChanged(); break;
    case dispidBitsPerSample: BitsPerSample = i2; OnBitsPerSampleChanged(); break;
    case dispidBlockAlign: BlockAlign = i2; OnBlockAlignChanged(); break;
    case dispidSamplesPerSec: SamplesPerSec = value.integer; OnSamplesPerSecChanged(); break;
    case dispidAvgBytesPerSec: AvgBytesPerSec = value.integer; break;
    case dispidBufferSize: BufferSize = value.integer; break;
    case dispidRecording:
    case dispidFirstFrameTime: ThrowError(CTL_E_SETNOTSUPPORTED, standardDescription(CTL_E_SETNOTSUPPORTED));
    default: throw DispatchError(DISP_E_MEMBERNOTFOUND, standardDescription(DISP_E_MEMBERNOTFOUND));
    }
    // Reached for each accepted set, even one that leaves the value as it was; the cases that
    // throw skip it.
    SetModifiedFlag();
}

Variant CPeltavoxCtrl::callMethod(const MemberDesc& member)
{
    switch (member.dispid) {
    case dispidRecordStart: return Variant::i2(RecordStart());
    case dispidRecordStop: return Variant::i2(RecordStop());
    case dispidAboutBox: AboutBox(); return {};
    default: throw DispatchError(DISP_E_MEMBERNOTFOUND, standardDescription(DISP_E_MEMBERNOTFOUND));
    }
}

void CPeltavoxCtrl::OnChannelsChanged()
{
    if (!isPcm())
        return;
    if (Channels < 1)
        Channels = 1;
    // BlockAlign comes first because the byte rate is computed from it: 2 channels of 16 bits at
    // 22050 give 4 and then 88200.
    BlockAlign = blockAlignOf(BitsPerSample, Channels);
    AvgBytesPerSec = wrappingProduct(SamplesPerSec, BlockAlign);
}

void CPeltavoxCtrl::OnFormatChanged()
{
    // Only the lower bound is checked, so 65534, which arrives as -2, becomes 1. The derived
    // fields are not recomputed here; they keep their values until another property's rule runs.
    if (Format < 1)
        Format = 1;
}

void CPeltavoxCtrl::OnBitsPerSampleChanged()
{
    if (!isPcm())
        return;
    // Any other size becomes 8, not the nearest one: 24 turns into 8.
    if (BitsPerSample != 8 && BitsPerSample != 16)
        BitsPerSample = 8;
    BlockAlign = blockAlignOf(BitsPerSample, Channels);
    AvgBytesPerSec = wrappingProduct(SamplesPerSec, BlockAlign);
}

void CPeltavoxCtrl::OnBlockAlignChanged()
{
    // BlockAlign itself is kept as given, even if it disagrees with the channels and bits; the
    // next set of either under PCM overwrites it.
    if (isPcm())
        AvgBytesPerSec = wrappingProduct(BlockAlign, SamplesPerSec);
}

void CPeltavoxCtrl::OnSamplesPerSecChanged()
{
    if (!isPcm())
        return;
    // A rate outside these four falls back to 8000, so 48000 with a BlockAlign of 2 ends as 8000
    // and 16000 bytes per second.
    if (SamplesPerSec != 8000 && SamplesPerSec != 11025 && SamplesPerSec != 22050 && SamplesPerSec != 44100)
        SamplesPerSec = 8000;
    AvgBytesPerSec = wrappingProduct(BlockAlign, SamplesPerSec);
}

void CPeltavoxCtrl::DoPropExchange(control::PropExchange& px)
{
    // The values are exchanged without names, so their order here must stay as it is for saved
    // states to load. The fields are filled directly and no On...Changed rule runs, which is why
    // the defaults must agree among themselves: 2 channels of 8 bits make a BlockAlign of 2, and 2
    // * 11025 is 22050.
    std::uint32_t version = 0;
    px.exchangeVersion(version, 0x00010000);
    ControlBase::DoPropExchange(px);
    px.exchangeLong(BufferSize, 1024);
    px.exchangeText(FileName, "");
    px.exchangeShort(Channels, 2);
    px.exchangeShort(Format, 1);
    px.exchangeLong(SamplesPerSec, 11025);
    px.exchangeShort(BitsPerSample, 8);
    px.exchangeShort(BlockAlign, 2);
    px.exchangeLong(AvgBytesPerSec, 22050);
}

void CPeltavoxCtrl::OnDraw(QPainter& painter, const QRect& bounds)
{
    if (control::ControlWindows* shown = windows())
        shown->draw(painter, bounds);
}

bool CPeltavoxCtrl::OnSetExtent(const Size&)
{
    return false; // the control keeps its toolbox size
}

void CPeltavoxCtrl::AboutBox()
{
    // Without a windows module to show it, the call does nothing and the caller still gets an
    // empty result, not an error.
    if (control::ControlWindows* shown = windows())
        shown->showAbout();
}
