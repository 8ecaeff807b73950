// paint_test.cpp: the ramp's band colours and edges, the paint's exact call
// sequence with and without the ramp palette, the flags that suppress the
// bands, the paint hook, and the making of the ramp palette.
#include "tests/unit/backdrop/backdrop_test.h"
#include "tests/unit/common/case_name.h"

namespace backdrop_test {
namespace {

// A band number from 0 to 95 added to this base gives the brush colour expected while the ramp
// palette is in use, so band 95 becomes 0x0100005F.
const uint32_t kPaletteIndex = 0x01000000u; // PALETTEINDEX(0)
// ExpectBands steps through the recorded calls by this stride, and
// WithoutHookNothingIsCalledAfterTheBands derives its total from it, so it must stay equal to the
// length of the list in ExpectBands.
const int32_t kCallsPerBand = 5;            // brush, select, fill, select back, delete

struct Rgb {
    int32_t r, g, b;
};

// Packs red into the low byte, green into the next and blue into the third, as a Win32 COLORREF
// does: {0, 0, 128} gives 0x00800000. Nothing is limited here, so components must already lie in 0
// to 255 or they would spill into their neighbours.
uint32_t Reference(Rgb c) {
    return static_cast<uint32_t>(c.r) | static_cast<uint32_t>(c.g) << 8 | static_cast<uint32_t>(c.b) << 16;
}

// What the paint hook saw.
struct PaintHookCall {
    intptr_t window, dc;
    size_t callsBefore;      // platform calls logged when the hook ran
    PlatHandle paletteThere; // palette selected in its device context then
};
// Global because the hook receives just a window and a device context, with no pointer back to the
// fixture. It outlives a test, so SetUp has to empty it.
std::vector<PaintHookCall> paintHookCalls;

// Braced initialisers are evaluated left to right, so the call count is read before the fake is
// asked for the selected palette.
void GANTRY_CALL RecordPaint(void *window, void *dc) {
    paintHookCalls.push_back({H(window), H(dc), fake::calls().size(), fake::selectedPalette(dc)});
}

class PaintTest : public BackdropTest {
protected:
    // The base SetUp must run first: it clears mainWindowHandle and resets the fake, which would
    // undo the window set here. Tests that need the state before the window exists set the handle
    // back to null themselves.
    void SetUp() override {
        BackdropTest::SetUp();
        paintHookCalls.clear();
        mainWindowHandle = fake::windowHandle();
    }
    // The colour reference of each band's brush, in painting order.
    static std::vector<uint32_t> BrushColours() {
        std::vector<uint32_t> colours;
        for (const fake::Call &call : fake::callsNamed({"CreateSolidBrush"}))
            colours.push_back(static_cast<uint32_t>(call.args[0]));
        return colours;
    }
    // The one CreatePalette record, or empty.
    static std::vector<uint8_t> PaletteRecord() {
        // Zero calls and several calls both yield an empty vector, so callers must assert the size
        // of 388 before indexing into the record.
        std::vector<fake::Call> made = fake::callsNamed({"CreatePalette"});
        return made.size() == 1 ? made[0].bytes : std::vector<uint8_t>();
    }
};

// ---- Band colours -----------------------------------------------------------

struct ColourCase {
    // The ramp holds the three start components followed by their three deltas, in the order
    // SetRamp takes them. Only chosen bands are listed, those around rounding steps and limits.
    const char *name;
    int16_t ramp[GANTRY_RAMP_VALUES];
    std::vector<std::pair<int32_t, Rgb>> bands; // band -> expected colour
};

// The expected values follow start + delta * band / 95, with the quotient truncated and the sum
// then limited to 0 to 255. For BlueRamp, band 47 gives 127 * 47 / 95 = 62.8, so 128 + 62 = 190.
// Dividing by 95 rather than 96 lets the last band reach start + delta exactly. Each case needs a
// nonzero delta, because PaletteEntryEqualsTheBand expects a palette and a flat ramp makes none.
const ColourCase kColourCases[] = {
    {"BlueRamp",
     {0, 0, 128, 0, 0, 127},
     {{0, {0, 0, 128}},
      {1, {0, 0, 129}},
      {2, {0, 0, 130}},
      {47, {0, 0, 190}},
      {48, {0, 0, 192}},
      {94, {0, 0, 253}},
      {95, {0, 0, 255}}}},
    // -255 * 1 / 95 = -2.68 truncates toward zero to -2, not -3.
    {"FallingRedTruncatesTowardZero",
     {255, 0, 0, -255, 0, 0},
     {{0, {255, 0, 0}}, {1, {253, 0, 0}}, {2, {250, 0, 0}}, {94, {3, 0, 0}}, {95, {0, 0, 0}}}},
    {"RedLimitedAbove",
     {200, 0, 0, 100, 0, 0},
     {{52, {254, 0, 0}}, {53, {255, 0, 0}}, {54, {255, 0, 0}}, {70, {255, 0, 0}}, {95, {255, 0, 0}}}},
    {"RedLimitedBelow",
     {-50, 0, 0, 300, 0, 0},
     {{0, {0, 0, 0}}, {10, {0, 0, 0}}, {16, {0, 0, 0}}, {17, {3, 0, 0}}, {95, {250, 0, 0}}}},
    // Each component in its own byte; -20 * 1 / 95 truncates to 0.
    {"ThreeComponents",
     {10, 20, 30, 95, -20, 190},
     {{0, {10, 20, 30}}, {1, {11, 20, 32}}, {95, {105, 0, 220}}}},
    // The extremes of the signed 16-bit fields.
    {"SixteenBitExtremes",
     {-32768, 32767, 0, 32767, -32768, -32768},
     {{0, {0, 255, 0}}, {94, {0, 255, 0}}, {95, {0, 0, 0}}}},
};

// Runs each ramp through three routes, the colour function, the brushes of a paint and the palette
// entries, so that the three cannot drift apart.
class ColourTest : public PaintTest, public ::testing::WithParamInterface<ColourCase> {
protected:
    // The ramp is set after PaintTest::SetUp because that call zeroes the whole record, ramp
    // included.
    void SetUp() override {
        PaintTest::SetUp();
        const ColourCase &c = GetParam();
        SetRamp(c.ramp[0], c.ramp[1], c.ramp[2], c.ramp[3], c.ramp[4], c.ramp[5]);
    }
};

TEST_P(ColourTest, RampBandColourComputesTheBand) {
    for (const auto &band : GetParam().bands)
        EXPECT_EQ(RampBandColour(band.first), Reference(band.second)) << "band " << band.first;
}

// The zeroed record supplies what this path needs: no ramp palette, and no display flag that would
// suppress the bands.
TEST_P(ColourTest, PaintingWithoutPaletteUsesTheRgbReference) {
    PaintBackdrop(fake::windowHandle());
    const std::vector<uint32_t> colours = BrushColours();
    // An assertion, not an expectation, since the loop below indexes the vector by band number up
    // to 95.
    ASSERT_EQ(colours.size(), static_cast<size_t>(kRampBands));
    for (const auto &band : GetParam().bands)
        EXPECT_EQ(colours[band.first], Reference(band.second)) << "band " << band.first;
}

// No depth is scripted here, so the test relies on the fake's default display being deep enough
// for a palette to be made.
TEST_P(ColourTest, PaletteEntryEqualsTheBand) {
    CreateRampPalette();
    const std::vector<uint8_t> record = PaletteRecord();
    ASSERT_EQ(record.size(), 388u);
    for (const auto &band : GetParam().bands) {
        // Entries follow a 4-byte header at 4 bytes apiece, so band 95 starts at 384 and ends with
        // the record's last byte, 387.
        const uint8_t *entry = &record[4 + 4 * band.first];
        EXPECT_EQ(entry[0], band.second.r) << "band " << band.first;
        EXPECT_EQ(entry[1], band.second.g) << "band " << band.first;
        EXPECT_EQ(entry[2], band.second.b) << "band " << band.first;
        EXPECT_EQ(entry[3], 0) << "band " << band.first;
    }
}

INSTANTIATE_TEST_SUITE_P(Ramps, ColourTest, ::testing::ValuesIn(kColourCases), testcommon::CaseName());

// With all deltas zero, palette creation returns before touching the platform. The paint still
// limits the start colour: 300 becomes 255 and -20 becomes 0, while 77 passes unchanged, and all
// the bands share that one colour.
TEST_F(PaintTest, FlatRampMakesNoPaletteAndPaintsTheLimitedStartColour) {
    SetRamp(300, -20, 77, 0, 0, 0);
    CreateRampPalette();
    EXPECT_TRUE(fake::calls().empty()); // not even a device context
    EXPECT_EQ(installContext.rampPalette, nullptr);

    PaintBackdrop(fake::windowHandle());
    EXPECT_EQ(BrushColours(), std::vector<uint32_t>(kRampBands, Reference({255, 0, 77})));
}

// ---- Band edges ---------------------------------------------------------------

struct EdgeCase {
    const char *name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    int32_t height;
    // Rows of every band when the rule is simple, else null.
    int32_t (*rowsOf)(int32_t band);
    int32_t minRows, maxRows;                // bounds for every band
    std::vector<std::vector<int32_t>> spots; // {band, top, rows}
};

// The expected edges follow top = band * height / 96, truncated, with each band reaching to the
// next one's top. At height 600, band 3 starts at 18 (18.75) and band 4 at 25, which gives 7 rows.
// Heights that do not divide by 96 therefore mix two row counts, and heights below 96 leave some
// bands empty. For the tallest cases the product exceeds 32 bits and needs wider arithmetic.
const EdgeCase kEdgeCases[] = {
    {"Height768", 768, [](int32_t) { return 8; }, 8, 8, {{0, 0, 8}, {95, 760, 8}}},
    {"Height600", 600, nullptr, 6, 7, {{0, 0, 6}, {3, 18, 7}, {95, 593, 7}}},
    {"Height100",
     100,
     [](int32_t band) { return band == 23 || band == 47 || band == 71 || band == 95 ? 2 : 1; },
     1,
     2,
     {{23, 23, 2}, {24, 25, 1}, {95, 98, 2}}},
    {"Height48",
     48,
     [](int32_t band) { return band % 2 == 1 ? 1 : 0; },
     0,
     1,
     {{0, 0, 0}, {1, 0, 1}, {95, 47, 1}}},
    // Every band is still painted, each with no rows.
    {"Height0", 0, [](int32_t) { return 0; }, 0, 0, {{0, 0, 0}, {95, 0, 0}}},
    {"Height1", 1, [](int32_t band) { return band == 95 ? 1 : 0; }, 0, 1, {{95, 0, 1}}},
    // Far past INT32_MAX / 96: the edges are still exact.
    {"HeightTallestExact",
     96 * 22369621,
     [](int32_t) { return 22369621; },
     22369621,
     22369621,
     {{95, 95 * 22369621, 22369621}}},
    {"HeightInt32Max",
     2147483647,
     nullptr,
     22369621,
     22369622,
     {{0, 0, 22369621}, {95, 2125114025, 22369622}}},
};

class EdgeTest : public PaintTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(EdgeTest, BandsTileTheClientAreaTopToBottom) {
    const EdgeCase &c = GetParam();
    // The width has to arrive unchanged in each fill; the height alone decides the edges.
    fake::script().clientWidth = 777;
    fake::script().clientHeight = c.height;

    PaintBackdrop(fake::windowHandle());

    const std::vector<fake::Call> fills = fake::callsNamed({"PatBlt"});
    ASSERT_EQ(fills.size(), static_cast<size_t>(kRampBands));
    // Holds where the next band must begin. Comparing each top with the previous top plus rows
    // rules out gaps and overlaps, and 64 bits keep the sum from overflowing near INT32_MAX.
    int64_t nextTop = 0;
    for (int32_t band = 0; band < kRampBands; ++band) {
        const std::vector<intptr_t> &a = fills[band].args; // dc, x, y, width, height, rop
        EXPECT_EQ(a[0], H(fake::paintDc()));
        EXPECT_EQ(a[1], 0);
        EXPECT_EQ(a[2], nextTop) << "band " << band;
        EXPECT_EQ(a[3], 777);
        EXPECT_EQ(a[5], static_cast<intptr_t>(PATCOPY));
        // Height600 and HeightInt32Max have no rule, so their rows are checked through the bounds,
        // the tiling and the listed spots.
        if (c.rowsOf != nullptr) {
            EXPECT_EQ(a[4], c.rowsOf(band)) << "band " << band;
        }
        EXPECT_GE(a[4], c.minRows) << "band " << band;
        EXPECT_LE(a[4], c.maxRows) << "band " << band;
        nextTop = a[2] + a[4];
    }
    EXPECT_EQ(nextTop, c.height); // the last band ends at the bottom
    for (const std::vector<int32_t> &spot : c.spots) {
        EXPECT_EQ(fills[spot[0]].args[2], spot[1]) << "top of band " << spot[0];
        EXPECT_EQ(fills[spot[0]].args[4], spot[2]) << "rows of band " << spot[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Heights, EdgeTest, ::testing::ValuesIn(kEdgeCases), testcommon::CaseName());

// ---- The paint's call sequence ----------------------------------------------

// Checks the five calls of each band from `first` on, and returns the index
// after them.
size_t ExpectBands(const std::vector<fake::Call> &calls, size_t first, bool palette) {
    const intptr_t dc = H(fake::paintDc());
    for (int32_t band = 0; band < kRampBands; ++band) {
        const size_t i = first + static_cast<size_t>(band) * kCallsPerBand;
        // Guards the indexing below. Returning calls.size() also makes the caller's assertion on
        // the total fail, which stops it before it reads calls[after].
        if (i + kCallsPerBand > calls.size()) {
            ADD_FAILURE() << "band " << band << " missing";
            return calls.size();
        }
        // The handle returned by the band's first call must reappear in its select and delete,
        // which proves that the band uses and frees its own brush. With first = 2, band 2 starts
        // at call 12.
        const intptr_t brush = calls[i].result;
        const uint32_t colour = palette ? kPaletteIndex + static_cast<uint32_t>(band) : RampBandColour(band);
        // The old brush goes back before the delete, since GDI objects must not be deleted while
        // selected into a device context. The fill's top, width and height are copied from the
        // recorded call and so are not checked here; EdgeTest covers them.
        const std::vector<Expected> expected = {
            {"CreateSolidBrush", {static_cast<intptr_t>(colour)}},
            {"SelectObject", {dc, brush}},
            {"PatBlt",
             {dc, 0, calls[i + 2].args[2], calls[i + 2].args[3], calls[i + 2].args[4],
              static_cast<intptr_t>(PATCOPY)}},
            {"SelectObject", {dc, H(fake::defaultBrush())}},
            {"DeleteObject", {brush}},
        };
        for (size_t k = 0; k < expected.size(); ++k)
            EXPECT_EQ((Expected{calls[i + k].name, calls[i + k].args}), expected[k])
                << "band " << band << " call " << k;
        // Without this, a failed creation would pass, because a zero handle would match itself in
        // the expected select and delete.
        EXPECT_NE(brush, 0);
    }
    return first + kRampBands * kCallsPerBand;
}

// The whole paint is 2 + 96 * 5 + 1 = 483 calls, with the hook seeing 482. The client size must
// also be stored in the record as areaWidth and areaHeight.
TEST_F(PaintTest, WithoutPaletteBandsAreRgbBetweenBeginAndEnd) {
    SetRamp(0, 0, 128, 0, 0, 127);
    installContext.paintHook = RecordPaint;
    fake::script().clientWidth = 640;
    fake::script().clientHeight = 480;

    PaintBackdrop(fake::windowHandle());

    const std::vector<fake::Call> &calls = fake::calls();
    const intptr_t window = H(fake::windowHandle());
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ((Expected{calls[0].name, calls[0].args}), (Expected{"BeginPaint", {window}}));
    EXPECT_EQ((Expected{calls[1].name, calls[1].args}), (Expected{"GetClientRect", {window}}));
    const size_t after = ExpectBands(calls, 2, false);
    ASSERT_EQ(calls.size(), after + 1);
    EXPECT_EQ((Expected{calls[after].name, calls[after].args}),
              (Expected{"EndPaint", {window, H(fake::paintDc())}}));

    EXPECT_EQ(installContext.areaWidth, 640);
    EXPECT_EQ(installContext.areaHeight, 480);
    ASSERT_EQ(paintHookCalls.size(), 1u);
    EXPECT_EQ(paintHookCalls[0].window, window);
    EXPECT_EQ(paintHookCalls[0].dc, H(fake::paintDc()));
    EXPECT_EQ(paintHookCalls[0].callsBefore, after); // after the bands, before EndPaint
    EXPECT_EQ(fake::selectedBrush(fake::paintDc()), fake::defaultBrush());
}

// The handle 0x7100 is set directly, so no palette creation is involved. The palette has to be
// selected and realised before the first band, because the brushes then name entries by index
// rather than by colour.
TEST_F(PaintTest, WithPaletteBandsUsePaletteIndexesAndTheOldPaletteReturns) {
    SetRamp(0, 0, 128, 0, 0, 127);
    installContext.rampPalette = Handle(0x7100);
    installContext.paintHook = RecordPaint;

    PaintBackdrop(fake::windowHandle());

    const std::vector<fake::Call> &calls = fake::calls();
    const intptr_t window = H(fake::windowHandle());
    const intptr_t dc = H(fake::paintDc());
    ASSERT_GE(calls.size(), 4u);
    const std::vector<Expected> head = {
        {"BeginPaint", {window}},
        {"GetClientRect", {window}},
        {"SelectPalette", {dc, 0x7100, 0}},
        {"RealizePalette", {dc}},
    };
    for (size_t k = 0; k < head.size(); ++k) EXPECT_EQ((Expected{calls[k].name, calls[k].args}), head[k]);
    const size_t after = ExpectBands(calls, head.size(), true);
    ASSERT_EQ(calls.size(), after + 2);
    // Put back as a background palette and not realised again.
    EXPECT_EQ((Expected{calls[after].name, calls[after].args}),
              (Expected{"SelectPalette", {dc, H(fake::defaultPalette()), 1}}));
    EXPECT_EQ((Expected{calls[after + 1].name, calls[after + 1].args}), (Expected{"EndPaint", {window, dc}}));

    ASSERT_EQ(paintHookCalls.size(), 1u);
    // One call later than the last band: the old palette is already back when the hook runs, so
    // the hook draws with the default palette, not the ramp's.
    EXPECT_EQ(paintHookCalls[0].callsBefore, after + 1);
    EXPECT_EQ(paintHookCalls[0].paletteThere, fake::defaultPalette());
}

TEST_F(PaintTest, WithoutHookNothingIsCalledAfterTheBands) {
    PaintBackdrop(fake::windowHandle());
    EXPECT_EQ(fake::calls().size(), 2u + kRampBands * kCallsPerBand + 1u);
}

TEST_F(PaintTest, ClientSizeComesFromTheBackdropNotThePaintedWindow) {
    PaintBackdrop(Handle(0x5550));
    EXPECT_EQ(LoggedNamed({"BeginPaint", "GetClientRect", "EndPaint"}),
              (std::vector<Expected>{{"BeginPaint", {0x5550}},
                                     {"GetClientRect", {H(fake::windowHandle())}},
                                     {"EndPaint", {0x5550, H(fake::paintDc())}}}));
}

// With rampPalette null, a library palette alone must not switch the bands to index colours.
TEST_F(PaintTest, LibraryPaletteIsNeverSelectedForPainting) {
    installContext.libraryPalette = Handle(0x7200);
    PaintBackdrop(fake::windowHandle());
    EXPECT_TRUE(fake::callsNamed({"SelectPalette", "RealizePalette"}).empty());
    EXPECT_EQ(BrushColours()[0], RampBandColour(0)); // RGB, not palette indexes
}

// ---- Flags that suppress the bands ---------------------------------------------

struct NoRampCase {
    const char *name;
    uint32_t displayFlags;
    bool palette;
};

// Either of the two bits is enough to drop the bands, with or without a ramp palette.
const NoRampCase kNoRampCases[] = {
    {"Bit0", GANTRY_DISPLAY_NO_RAMP, false},
    {"Bit1", GANTRY_DISPLAY_NO_RAMP_2, false},
    {"Bits01", GANTRY_DISPLAY_NO_RAMP | GANTRY_DISPLAY_NO_RAMP_2, false},
    {"Bit0WithPalette", GANTRY_DISPLAY_NO_RAMP, true},
    {"Bit1WithPalette", GANTRY_DISPLAY_NO_RAMP_2, true},
    {"AllBitsWithPalette", 0xFFFFFFFFu, true},
};

class NoRampTest : public PaintTest, public ::testing::WithParamInterface<NoRampCase> {};

TEST_P(NoRampTest, NoBandButThePaletteRoundTripAndTheHook) {
    const NoRampCase &c = GetParam();
    installContext.displayFlags = c.displayFlags;
    if (c.palette) installContext.rampPalette = Handle(0x7100);
    installContext.paintHook = RecordPaint;

    PaintBackdrop(fake::windowHandle());

    const intptr_t window = H(fake::windowHandle());
    const intptr_t dc = H(fake::paintDc());
    std::vector<Expected> expected = {{"BeginPaint", {window}}, {"GetClientRect", {window}}};
    if (c.palette) {
        expected.push_back({"SelectPalette", {dc, 0x7100, 0}});
        expected.push_back({"RealizePalette", {dc}});
        expected.push_back({"SelectPalette", {dc, H(fake::defaultPalette()), 1}});
    }
    const size_t hookAt = expected.size();
    expected.push_back({"EndPaint", {window, dc}});
    EXPECT_EQ(Logged(), expected);

    ASSERT_EQ(paintHookCalls.size(), 1u);
    EXPECT_EQ(paintHookCalls[0].callsBefore, hookAt);
    EXPECT_EQ(paintHookCalls[0].paletteThere, fake::defaultPalette());
}

INSTANTIATE_TEST_SUITE_P(DisplayFlags, NoRampTest, ::testing::ValuesIn(kNoRampCases), testcommon::CaseName());

TEST_F(PaintTest, CloseNotifyBitAloneStillPaintsTheBands) {
    // 0xF8 adds bits 3 to 7, so flags other than the two that suppress the ramp are shown to leave
    // the bands alone.
    installContext.displayFlags = GANTRY_DISPLAY_CLOSE_NOTIFY | 0xF8;
    PaintBackdrop(fake::windowHandle());
    EXPECT_EQ(fake::callsNamed({"PatBlt"}).size(), static_cast<size_t>(kRampBands));
}

// ---- The ramp palette -----------------------------------------------------------

struct DepthCase {
    const char *name;
    int32_t bitsPerPixel, planes;
    bool made;
};

// The deciding value is bits per pixel times planes, and 8 is the lowest that yields a palette, so
// 4 * 2 passes and 1 * 4 does not. Cut to signed 16 bits, 0x8000 becomes -32768 and is refused,
// while 0x10008 becomes 8 and is accepted.
const DepthCase kDepthCases[] = {
    {"FourBitsOnePlane", 4, 1, false},
    {"OneBitFourPlanes", 1, 4, false},
    {"SevenBits", 7, 1, false},
    {"EightBits", 8, 1, true},
    {"FourBitsTwoPlanes", 4, 2, true},
    {"SixteenBits", 16, 1, true},
    {"TwentyFourBits", 24, 1, true},
    {"ThirtyTwoBits", 32, 1, true},
    // The product is taken as a signed 16-bit number.
    {"ProductWrapsNegative", 0x8000, 1, false},
    {"ProductWrapsToEight", 0x10008, 1, true},
};

class DepthTest : public PaintTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(DepthTest, PaletteOnlyFromEightBitsPerPixel) {
    const DepthCase &c = GetParam();
    SetRamp(0, 0, 128, 0, 0, 127);
    mainWindowHandle = nullptr; // as at start-up: the screen's device context
    fake::script().bitsPerPixel = c.bitsPerPixel;
    fake::script().planes = c.planes;

    CreateRampPalette();

    const intptr_t dc = H(fake::screenDc());
    std::vector<Expected> expected = {
        {"GetDC", {0}},
        {"GetDeviceCaps", {dc, BITSPIXEL}},
        {"GetDeviceCaps", {dc, PLANES}},
    };
    if (c.made) {
        ASSERT_EQ(fake::calls().size(), 11u);
        const intptr_t block = fake::calls()[3].result;
        const intptr_t palette = fake::calls()[5].result;
        ASSERT_NE(block, 0);
        ASSERT_NE(palette, 0);
        const std::vector<Expected> rest = {
            {"GlobalAlloc", {GMEM_MOVEABLE | GMEM_ZEROINIT, 388}},
            {"GlobalLock", {block}},
            {"CreatePalette", {}},
            {"GlobalUnlock", {block}},
            {"GlobalFree", {block}},
            {"SelectPalette", {dc, palette, 0}},
            {"RealizePalette", {dc}},
        };
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(installContext.rampPalette, Handle(static_cast<uintptr_t>(palette)));
    } else {
        EXPECT_EQ(installContext.rampPalette, nullptr);
    }
    expected.push_back({"ReleaseDC", {0, dc}});
    EXPECT_EQ(Logged(), expected);
    EXPECT_EQ(fake::liveGlobalBlocks(), 0);
}

INSTANTIATE_TEST_SUITE_P(Displays, DepthTest, ::testing::ValuesIn(kDepthCases), testcommon::CaseName());

// Ties the entries to RampBandColour over all the bands, with limits reached on the way: blue
// starts at -5, so band 1 gives -5 + 3 = -2, limited to 0, and band 95 gives 295, limited to 255.
TEST_F(PaintTest, PaletteRecordIsTheLogicalPaletteOfTheRamp) {
    SetRamp(255, 10, -5, -255, 200, 300);
    CreateRampPalette();

    const std::vector<uint8_t> record = PaletteRecord();
    ASSERT_EQ(record.size(), 388u); // 4-byte header + 96 four-byte entries
    // Both header fields are 16-bit little-endian: the version 0x300 that Win32 logical palettes
    // carry, then the entry count.
    EXPECT_EQ(record[0] | record[1] << 8, 0x300);
    EXPECT_EQ(record[2] | record[3] << 8, 96);
    for (int32_t band = 0; band < kRampBands; ++band) {
        const uint32_t colour = RampBandColour(band);
        const uint8_t *entry = &record[4 + 4 * band];
        EXPECT_EQ(entry[0], colour & 0xFF) << "band " << band;
        EXPECT_EQ(entry[1], colour >> 8 & 0xFF) << "band " << band;
        EXPECT_EQ(entry[2], colour >> 16 & 0xFF) << "band " << band;
        EXPECT_EQ(entry[3], 0) << "band " << band;
    }
}

TEST_F(PaintTest, OnlyOneNonzeroDeltaIsEnoughForAPalette) {
    for (int component = 0; component < 3; ++component) {
        fake::Reset();
        int16_t deltas[3] = {0, 0, 0};
        // A delta of -1 truncates to no change until band 95, where 100 becomes 99. The palette is
        // made all the same, because the deltas are tested and not the resulting colours.
        deltas[component] = -1;
        SetRamp(100, 100, 100, deltas[0], deltas[1], deltas[2]);
        // fake::Reset does not touch the record, so a palette left by the previous round would
        // otherwise satisfy the check below.
        installContext.rampPalette = nullptr;
        CreateRampPalette();
        EXPECT_NE(installContext.rampPalette, nullptr) << "delta " << component;
    }
}

TEST_F(PaintTest, UsesTheBackdropsDeviceContextOnceItExists) {
    SetRamp(0, 0, 0, 10, 10, 10);
    CreateRampPalette();
    const intptr_t window = H(fake::windowHandle());
    const intptr_t dc = H(fake::windowDc());
    const std::vector<Expected> dcCalls = LoggedNamed({"GetDC", "ReleaseDC"});
    EXPECT_EQ(dcCalls, (std::vector<Expected>{{"GetDC", {window}}, {"ReleaseDC", {window, dc}}}));
}

TEST_F(PaintTest, ASecondPaletteReplacesTheFirstAndDeletesItAfterSelection) {
    SetRamp(0, 0, 128, 0, 0, 127);
    CreateRampPalette();
    PlatHandle first = installContext.rampPalette;
    ASSERT_NE(first, nullptr);
    fake::ClearCalls();

    CreateRampPalette();

    PlatHandle second = installContext.rampPalette;
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    const intptr_t dc = H(fake::windowDc());
    EXPECT_EQ(LoggedNamed({"SelectPalette", "DeleteObject", "RealizePalette", "ReleaseDC"}),
              (std::vector<Expected>{{"SelectPalette", {dc, H(second), 0}},
                                     {"DeleteObject", {H(first)}},
                                     {"RealizePalette", {dc}},
                                     {"ReleaseDC", {H(fake::windowHandle()), dc}}}));
}

TEST_F(PaintTest, AFailedPaletteStillDeletesThePreviousAndPaintsRgb) {
    SetRamp(0, 0, 128, 0, 0, 127);
    installContext.rampPalette = Handle(0x7100);
    fake::script().createPaletteFails = true;

    CreateRampPalette();

    EXPECT_EQ(installContext.rampPalette, nullptr);
    EXPECT_EQ(LoggedNamed({"DeleteObject"}), (std::vector<Expected>{{"DeleteObject", {0x7100}}}));
    EXPECT_EQ(fake::liveGlobalBlocks(), 0);

    fake::ClearCalls();
    PaintBackdrop(fake::windowHandle());
    EXPECT_EQ(BrushColours()[95], Reference({0, 0, 255}));
    EXPECT_TRUE(fake::callsNamed({"SelectPalette"}).empty());
}

TEST_F(PaintTest, AFailedAllocationMakesNoPaletteAndKeepsTheOldOne) {
    SetRamp(0, 0, 128, 0, 0, 127);
    installContext.rampPalette = Handle(0x7100);
    fake::script().globalFailAfter = 0;

    CreateRampPalette();

    EXPECT_EQ(installContext.rampPalette, Handle(0x7100));
    const intptr_t window = H(fake::windowHandle());
    const intptr_t dc = H(fake::windowDc());
    EXPECT_EQ(Logged(), (std::vector<Expected>{{"GetDC", {window}},
                                               {"GetDeviceCaps", {dc, BITSPIXEL}},
                                               {"GetDeviceCaps", {dc, PLANES}},
                                               {"GlobalAlloc", {0x42, 388}},
                                               {"ReleaseDC", {window, dc}}}));
    EXPECT_EQ(fake::liveGlobalBlocks(), 0);
}

TEST_F(PaintTest, APaletteMadeAtStartUpColoursThePaintByIndex) {
    SetRamp(0, 0, 128, 0, 0, 127);
    mainWindowHandle = nullptr;
    fake::script().bitsPerPixel = 24;
    CreateRampPalette();
    PlatHandle palette = installContext.rampPalette;
    ASSERT_NE(palette, nullptr);
    mainWindowHandle = fake::windowHandle();
    fake::ClearCalls();

    PaintBackdrop(fake::windowHandle());

    std::vector<uint32_t> indexes;
    for (int32_t band = 0; band < kRampBands; ++band) indexes.push_back(kPaletteIndex + band);
    EXPECT_EQ(BrushColours(), indexes);
    const std::vector<Expected> selections = LoggedNamed({"SelectPalette"});
    ASSERT_EQ(selections.size(), 2u);
    EXPECT_EQ(selections[0].args[1], H(palette));
}

} // namespace
} // namespace backdrop_test
