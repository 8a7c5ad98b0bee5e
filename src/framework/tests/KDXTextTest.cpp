/*
 * Checks text measuring, text drawing and font objects against a small offscreen port that each
 * test keeps current while it runs. A string's measured width is held against two things: how far
 * drawing it moves the pen, and the advance that the external hb-shape tool prints for it.
 * Snapshots of the port's pixels show where drawing left marks. The drawing calls name no port and
 * act on the current one, so the port object has to be built first.
 */
#include "framework/KDXText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/KDXFont.h"
#include "framework/KDXGeometry.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/KDXString.h"
#include "platform/carbon/QDPorts.h"

namespace {

// A white offscreen port made current, 12-point system font, pen at (2, 20).
struct TextPort {
  TextPort() {
    Rect r{0, 0, 40, 200};
    port = vxo::qd::NewOffscreenPort(r);
    GetPort(&saved);
    SetPort(port);
    TextFont(systemFont);
    TextSize(12);
    TextFace(normal);
    MoveTo(2, 20);
  }
  // The earlier port is made current again before this one is disposed, so the current port is not
  // left pointing at a freed one. Two ports in one scope unwind in reverse order, which brings
  // back each predecessor in turn.
  ~TextPort() {
    SetPort(saved);
    vxo::qd::DisposeOffscreenPort(port);
  }
  // Pixels are gathered row by row, so the pixel at (h, v) sits at index v * 200 + h; (20, 10) is
  // element 2020.
  std::vector<UInt32> Pixels() const {
    std::vector<UInt32> out;
    for (SInt16 v = 0; v < 40; ++v)
      for (SInt16 h = 0; h < 200; ++h) out.push_back(vxo::qd::PortPixel(port, h, v));
    return out;
  }
  CGrafPtr port = nullptr;
  GrafPtr saved = nullptr;
};

SInt16 PenH() {
  Point p;
  GetPen(&p);
  return p.h;
}

// The advance hb-shape gives the text in the system font's face at 12 px, or -1.
int ShapedWidth(const std::string& text) {
  // The text is placed between single quotes for the shell, so it must not contain a single quote
  // itself.
  std::string command = "hb-shape --font-size=12 --no-glyph-names --no-clusters "
                        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf '" + text + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  // pclose waits for the command and returns its exit status. A missing tool gives a nonzero
  // status, which becomes -1 and stops the calling test at its ASSERT_GE.
  if (pclose(pipe) != 0 || out.empty()) return -1;
  int total = 0;
  // Each glyph's advance follows a plus sign, so "[43+9|72+7]" adds up to 16. Stepping past the
  // sign lets atoi start at the digits and keeps the next search from finding the same sign again.
  size_t at = 0;
  while ((at = out.find('+', at)) != std::string::npos) total += std::atoi(out.c_str() + ++at);
  return total;
}

TEST(KDXTextTest, DrawingAdvancesThePenByTheMeasuredWidth) {
  TextPort port;
  for (const char* text : {"Hello, World", "Analog 1/2", "iiii", "WWWW", "Gain -12.5 dB"}) {
    KDXString s(text);
    const SInt32 width = KDXTextWidth(s);
    const SInt16 before = PenH();
    KDXDrawText(s);
    EXPECT_EQ(PenH() - before, width) << text;
    const int shaped = ShapedWidth(text);
    ASSERT_GE(shaped, 0) << "hb-shape (libharfbuzz-bin) is needed";
    EXPECT_NEAR(width, shaped, 1) << text;
    // The pen goes back to its start so that the strings do not run on one after another across
    // the port.
    MoveTo(2, 20);
  }
  // An empty range and a null string both measure 0, and drawing the null string leaves the pen
  // where it was.
  EXPECT_EQ(KDXTextWidth("abc", 0, 0), 0);
  EXPECT_EQ(KDXTextWidth(static_cast<CFStringRef>(nullptr)), 0);
  const SInt16 before = PenH();
  KDXDrawText(static_cast<CFStringRef>(nullptr));
  EXPECT_EQ(PenH(), before);
}

TEST(KDXTextTest, ALoneByteIsMacRoman) {
  // 0xB5 by itself is a UTF-8 continuation byte with no lead byte, so it cannot be read as UTF-8.
  // In Mac Roman it is the micro sign, the same character as the two-byte string below.
  const char lone[] = {char(0xB5)};
  const char micro[] = "\xC2\xB5";  // U+00B5 in UTF-8
  TextPort a;
  EXPECT_EQ(KDXTextWidth(lone, 0, 1), KDXTextWidth(micro, 0, 2));
  EXPECT_GT(KDXTextWidth(lone, 0, 1), 0);
  KDXDrawText(lone, 0, 1);
  const SInt16 afterLone = PenH();
  std::vector<UInt32> drawnLone = a.Pixels();
  // A second port starts white with its pen at the same place, so both the pen position and the
  // pixels can be compared directly with the first drawing.
  TextPort b;
  KDXDrawText(micro, 0, 2);
  EXPECT_EQ(PenH(), afterLone);
  EXPECT_EQ(b.Pixels(), drawnLone);
}

TEST(KDXTextTest, StringDrawnIntoARectangleStaysInIt) {
  TextPort port;
  const std::vector<UInt32> blank = port.Pixels();
  KDXRect r(10, 20, 60, 24);  // top, left, right, bottom: cuts the text on the right and below
  KDXString("Wide text that runs past the box").Draw(r);
  const std::vector<UInt32> drawn = port.Pixels();
  int inside = 0;
  for (SInt16 v = 0; v < 40; ++v)
    for (SInt16 h = 0; h < 200; ++h) {
      const size_t k = size_t(v) * 200 + size_t(h);
      // The right and bottom edges lie outside the rectangle: with left 20 and right 60, column 59
      // may be marked but column 60 must stay blank.
      const bool in = h >= r.left && h < r.right && v >= r.top && v < r.bottom;
      if (!in) {
        ASSERT_EQ(drawn[k], blank[k]) << h << "," << v;
      }
      inside += in && drawn[k] != blank[k] ? 1 : 0;
    }
  // Without this count the test would also pass if nothing were drawn at all.
  EXPECT_GT(inside, 10);
}

TEST(KDXTextTest, FontsFromNamesAndStyles) {
  TextPort port;
  KDXFont named("Monaco");
  EXPECT_STREQ(named.GetName(), "Monaco");
  EXPECT_EQ(named.GetID(), kFontIDMonaco);
  EXPECT_EQ(named.GetSize(), 12);
  EXPECT_EQ(named.GetStyle(), 0);
  EXPECT_GT(named.GetHeight(), 0);
  named.Bold();
  EXPECT_TRUE(named.IsBold());
  // Bold() toggles, so the second call takes the style back to 0.
  named.Bold();
  EXPECT_EQ(named.GetStyle(), 0);
  named.Italic();
  named.Condensed();
  EXPECT_EQ(named.GetStyle(), KDXFont::kItalic | KDXFont::kCondensed);
  named.Plain();
  EXPECT_EQ(named.GetStyle(), 0);

  // While this global is set, Bold() does not make a plain font bold. It is cleared again below,
  // since it would otherwise carry over into later tests.
  gUseNoBold = true;
  named.Bold();
  EXPECT_FALSE(named.IsBold());
  KDXFont bold("Geneva", 10, KDXFont::kBold);
  bold.Bold();
  EXPECT_FALSE(bold.IsBold());
  gUseNoBold = false;

  // A family that is not found gets ID 0 and measures as high as Lucida Grande does at the same
  // size.
  KDXFont unknown("No Such Family", 14);
  EXPECT_EQ(unknown.GetID(), 0);
  KDXFont system("Lucida Grande", 14);
  EXPECT_EQ(unknown.GetHeight(), system.GetHeight());
  KDXFont nameless(nullptr);
  EXPECT_EQ(nameless.GetName(), nullptr);
  KDXFont copy(nameless);
  EXPECT_EQ(copy.GetName(), nullptr);
  KDXFont copied(named);
  EXPECT_STREQ(copied.GetName(), "Monaco");
  // The names are equal but the pointers differ, so the copy holds its own characters and does not
  // depend on the life of the font it came from.
  EXPECT_NE(copied.GetName(), named.GetName());

  // Measuring leaves the port's font as it was.
  EXPECT_EQ(vxo::carbon::CurrentTextState().font, systemFont);
  KDXFont current;
  EXPECT_STREQ(current.GetName(), "Lucida Grande");
  EXPECT_EQ(current.GetSize(), 12);

  // A size whose metrics are ascent 9 and descent 3, with leading 1.
  KDXFont sized("Geneva");
  bool found = false;
  for (SInt16 size = 6; size <= 24 && !found; ++size) {
    sized.SetSize(size);
    found = sized.GetHeight() == 9 && sized.GetDepth() == 3;
  }
  ASSERT_TRUE(found);
  // Ascent 9, descent 3 and leading 1 give a line skip of 9 + 3 + 1 = 13 and a baseline of 9 + 1 =
  // 10.
  sized.SetLeading(1);
  EXPECT_EQ(sized.GetBaselineskip(), 13);
  EXPECT_EQ(sized.GetBaseline(), 10);
  sized.SetLeading(2);
  EXPECT_EQ(sized.GetBaselineskip(), sized.GetHeight() + sized.GetDepth() + 2);
}

}  // namespace
