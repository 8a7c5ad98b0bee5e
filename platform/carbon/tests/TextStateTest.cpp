#include "platform/carbon/TextState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/carbon/Appearance.h"
#include "platform/carbon/MacHelp.h"
#include "platform/carbon/QDPorts.h"

namespace {

using vxo::carbon::MeasureUTF8;
using vxo::carbon::TextState;

SInt32 Width(const std::string& s) { return MeasureUTF8(s.data(), s.size()); }

// Each test starts from the default state and leaves it so.
struct TextStateTest : testing::Test {
  void SetUp() override { vxo::carbon::CurrentTextState() = TextState(); }
  void TearDown() override {
    vxo::carbon::CurrentTextState() = TextState();
    vxo::carbon::SetTextDrawProc(nullptr);
  }
};

}  // namespace

TEST_F(TextStateTest, DefaultIsTwelvePointSystemFont) {
  const TextState& s = vxo::carbon::CurrentTextState();
  EXPECT_EQ(s.font, systemFont);
  EXPECT_EQ(s.size, 12);
  EXPECT_EQ(s.face, normal);
  Str255 name;
  GetFontName(systemFont, name);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Lucida Grande");
  FontInfo info;
  GetFontInfo(&info);
  EXPECT_GE(info.ascent, 9);
  EXPECT_LE(info.ascent, 13);
  EXPECT_GE(info.descent, 2);
  EXPECT_LE(info.descent, 4);
  EXPECT_GE(info.leading, 0);
  EXPECT_GT(info.widMax, 0);
}

TEST_F(TextStateTest, WidthsAreWholePixelsAndAdd) {
  EXPECT_EQ(Width(""), 0);
  SInt32 a = Width("Analog"), b = Width(" 1/2");
  EXPECT_GT(a, 20);
  EXPECT_LT(a, 60);
  // Whole-pixel advances without kerning: a text is the sum of its parts,
  // which the shortening loops rely on.
  EXPECT_EQ(Width("Analog 1/2"), a + b);
  EXPECT_EQ(Width("..."), 3 * Width("."));
  EXPECT_EQ(Width("\xC3"), 0);  // not UTF-8
  // Size 0 is the default 12.
  TextSize(0);
  EXPECT_EQ(Width("Analog"), a);
  TextSize(24);
  EXPECT_NEAR(Width("Analog"), 2 * a, 3);
}

// With fractional widths the glyphs keep their fractional advances: ten
// narrow glyphs come out wider than ten whole-pixel ones; switched off
// again, the whole pixels come back.
TEST_F(TextStateTest, FractionalWidthsKeepTheGlyphsFractions) {
  ASSERT_FALSE(vxo::carbon::QueryFractEnable()) << "off at start-up";
  const SInt32 one = Width("i"), ten = Width("iiiiiiiiii");
  EXPECT_EQ(ten, 10 * one);
  SetFractEnable(true);
  EXPECT_TRUE(vxo::carbon::QueryFractEnable());
  const SInt32 fractional = Width("iiiiiiiiii");
  SetFractEnable(false);
  EXPECT_NE(fractional, ten);
  EXPECT_LE(std::abs(fractional - ten), 10);
  EXPECT_EQ(Width("iiiiiiiiii"), ten);
}

TEST_F(TextStateTest, FaceChangesWidths) {
  SInt32 plain = Width("Output 12");
  TextFace(bold);
  EXPECT_GT(Width("Output 12"), plain);
  TextFace(italic);
  EXPECT_EQ(Width("Output 12"), plain);  // a slant keeps the advances
  TextFace(condense);
  EXPECT_EQ(Width("Output 12"), plain - 9);
  TextFace(extend);
  EXPECT_EQ(Width("Output 12"), plain + 9);
}

TEST_F(TextStateTest, ByteWidthsReadMacRoman) {
  // 0xC9 is the ellipsis character, 0x8E e with acute.
  EXPECT_EQ(CharWidth(0xC9), Width("\xE2\x80\xA6"));
  const char bytes[] = "xCaf\x8Ey";
  EXPECT_EQ(TextWidth(bytes, 1, 4), Width("Caf\xC3\xA9"));
  EXPECT_EQ(TextWidth(bytes, 0, 0), 0);
  const unsigned char pascal[] = "\x03" "abc";
  EXPECT_EQ(StringWidth(pascal), Width("abc"));
}

TEST_F(TextStateTest, FamiliesByNameAndId) {
  struct {
    const char* name;
    SInt16 id;
  } table[] = {{"Lucida Grande", systemFont}, {"Geneva", kFontIDGeneva}, {"Monaco", kFontIDMonaco},
               {"Helvetica", kFontIDHelvetica}, {"No Such Font", systemFont}};
  for (auto& t : table) {
    Str255 pascal;
    pascal[0] = UInt8(std::strlen(t.name));
    std::memcpy(pascal + 1, t.name, pascal[0]);
    SInt16 id = -1;
    GetFNum(pascal, &id);
    EXPECT_EQ(id, t.id) << t.name;
  }
  Str255 name;
  GetFontName(applFont, name);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Geneva");
  GetFontName(999, name);
  EXPECT_EQ(name[0], 0);
  // Monaco is monospaced: i and m are as wide.
  TextFont(kFontIDMonaco);
  EXPECT_EQ(Width("iiii"), Width("mmmm"));
}

TEST_F(TextStateTest, PortsOwnTheirStateAndDrawing) {
  TextState port;
  port.size = 24;
  vxo::carbon::SetCurrentTextState(&port);
  TextSize(18);
  EXPECT_EQ(port.size, 18);
  vxo::carbon::SetCurrentTextState(nullptr);
  EXPECT_EQ(vxo::carbon::CurrentTextState().size, 12);

  static std::string drawn;
  static SInt32 drawnWidth;
  drawn.clear();
  vxo::carbon::SetTextDrawProc([](const char* utf8, size_t length, SInt32 width) {
    drawn.assign(utf8, length);
    drawnWidth = width;
  });
  DrawText("\x8E", 0, 1);
  EXPECT_EQ(drawn, "\xC3\xA9");
  EXPECT_EQ(drawnWidth, CharWidth(0x8E));
}

TEST_F(TextStateTest, TheCommandKeyThemeFontDrawsModifierSymbols) {
  static std::string drawn;
  vxo::carbon::SetTextDrawProc([](const char* utf8, size_t length, SInt32) { drawn.append(utf8, length); });
  ASSERT_EQ(UseThemeFont(kThemeMenuItemCmdKeyFont, 0), noErr);
  drawn.clear();
  const char modifiers[] = {17, 5, 7, 6, 'K'};
  DrawText(modifiers, 0, 5);
  EXPECT_EQ(drawn, "\u2318\u21E7\u2325\u2303K");
  EXPECT_EQ(CharWidth(17), Width("\u2318"));
  ASSERT_EQ(UseThemeFont(kThemeSystemFont, 0), noErr);
  EXPECT_EQ(vxo::carbon::CurrentTextState().font, systemFont);
  drawn.clear();
  DrawText(modifiers, 0, 1);
  EXPECT_EQ(drawn, "\x11");  // a control character elsewhere
  EXPECT_EQ(UseThemeFont(42, 0), paramErr);
}

// The system font the theme's system font follows, changed for a moment
// and put back as a popup in a smaller font does; the highlight brush; the
// help-tag delay the selectors shorten.
TEST_F(TextStateTest, TheSystemFontHighlightBrushAndHelpDelayAreKept) {
  const SInt16 family = LMGetSysFontFam(), size = LMGetSysFontSize();
  EXPECT_EQ(family, systemFont);
  EXPECT_EQ(size, 13);
  LMSetSysFontFam(kFontIDHelvetica);
  LMSetSysFontSize(10);
  ASSERT_EQ(UseThemeFont(kThemeSystemFont, 0), noErr);
  EXPECT_EQ(vxo::carbon::CurrentTextState().font, kFontIDHelvetica);
  EXPECT_EQ(vxo::carbon::CurrentTextState().size, 10);
  LMSetSysFontSize(0);
  EXPECT_EQ(LMGetSysFontSize(), 13) << "no size: the start size";
  LMSetSysFontFam(family);
  LMSetSysFontSize(size);

  EXPECT_EQ(SetThemeBackground(kThemeBrushPrimaryHighlightColor, 32, true), noErr);
  RGBColor back{};
  GetBackColor(&back);
  EXPECT_EQ(back.red, 0x3B3B);
  EXPECT_EQ(back.green, 0x6F6F);
  EXPECT_EQ(back.blue, 0xD6D6);
  EXPECT_EQ(SetThemeBackground(-99, 32, true), paramErr);
  SetThemeBackground(kThemeBrushDialogBackgroundActive, 32, true);

  Duration delay = 0;
  EXPECT_EQ(HMGetTagDelay(nullptr), paramErr);
  ASSERT_EQ(HMGetTagDelay(&delay), noErr);
  EXPECT_EQ(HMSetTagDelay(-1), paramErr);
  EXPECT_EQ(HMSetTagDelay(5), noErr);
  Duration now = 0;
  HMGetTagDelay(&now);
  EXPECT_EQ(now, 5);
  HMSetTagDelay(delay);
}
