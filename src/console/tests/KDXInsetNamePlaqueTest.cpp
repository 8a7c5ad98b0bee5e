// The name plaque on the widget bench: its sunken black plate with green
// bold text, the fitting of long names, and renames through the typed
// entry driven by injected keys and clicks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "console/KDXInsetNamePlaque.h"
#include "framework/KDXColor.h"
#include "framework/LineState.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "widgets/KDXPopupEntry.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

// Builds the message with the key code shifted above the character, which sits in the low byte.
// Both events carry the present mouse position, so a key never looks like a mouse move. They are
// only injected here; handling waits until events are pumped.
void PressKey(UInt8 code, UInt8 ch, UInt16 modifiers = 0) {
  Point mouse;
  GetGlobalMouse(&mouse);
  const unsigned long message = (unsigned long)(code) << kKeyCodeShift | ch;
  vxo::events::InjectEvent(EventRecord{keyDown, message, 0, mouse, modifiers});
  vxo::events::InjectEvent(EventRecord{keyUp, message, 0, mouse, modifiers});
}
// Each character goes in with key code 0, so only the character tells the letters apart. Return,
// Tab and Escape go through PressKey with their own codes instead.
void Type(const std::string& s) {
  for (unsigned char c : s) PressKey(0, c);
}

// Records what the plate asks and takes every name.
class Names : public KDXStringUpdateHandler {
 public:
  // The log is held by reference and the initial string by pointer, so both must outlive the
  // handler; the tag is copied.
  Names(std::vector<std::string>& log, const char* tag, const char* initial = nullptr)
      : fLog(log), fTag(tag), fInitial(initial) {}
  // Returning 0 leaves s untouched and says there is no initial string; 1 says s was filled.
  int GetInitialString(KDXString& s) override {
    if (fInitial == nullptr) return 0;
    s = fInitial;
    return 1;
  }
  // Logs tag, space and name, so typing "Vox" on the first plate gives "first Vox". The plate's
  // own name is not changed here.
  int HandleUpdate(const KDXString& s) override {
    fLog.push_back(fTag + std::string(" ") + s.GetStorage());
    return 1;
  }

 private:
  std::vector<std::string>& fLog;
  std::string fTag;
  const char* fInitial;
};

// Counts the clicks it takes.
class Target : public KDXWidget {
 public:
  using KDXWidget::KDXWidget;
  // The base class decides first, so misses are not counted. Every successful hit test counts,
  // which lets a click delivered twice show up as 2.
  bool HitTest(TWind* w, const KDXPoint& p) override {
    if (!KDXWidget::HitTest(w, p)) return false;
    ++clicks;
    return true;
  }
  int clicks = 0;
};

// The data pointer must be the rectangle vector given at registration; the rectangles arrive in
// desktop coordinates.
void RecordEntry(const KDXRect& global, const char*, void* data) { static_cast<std::vector<KDXRect>*>(data)->push_back(global); }

// The bench is declared first because the widgets take its address as they are constructed.
// KDXRect takes top, left, right, bottom, so the first plaque spans 20 to 120 across and 10 to 30
// down.
struct PlaqueTest : ::testing::Test {
  WidgetBench bench{300, 120};
  KDXInsetNamePlaque* first = new KDXInsetNamePlaque(KDXRect(10, 20, 120, 30), KDXString("Analog 1"), &bench);
  KDXInsetNamePlaque* second = new KDXInsetNamePlaque(KDXRect(40, 20, 120, 60), KDXString("Analog 2"), &bench);
  Target* target = new Target(KDXRect(80, 150, 250, 110), KDXString(""), &bench);
  std::vector<std::string> log;
  std::vector<KDXRect> entries;
  void SetUp() override {
    first->SetStringUpdateHandler(new Names(log, "first"));
    second->SetStringUpdateHandler(new Names(log, "second"));
    bench.DrawAll();
    KDXSetPopupEntryObserver(RecordEntry, &entries);
  }
  // The observer holds a pointer to this fixture's entries, so it must be removed before they are
  // destroyed.
  void TearDown() override { KDXSetPopupEntryObserver(nullptr, nullptr); }
  // A click on the plate, then what the user types into the entry.
  void ClickThenType(KDXInsetNamePlaque* plate, const std::function<void()>& typing) {
    const KDXRect place = bench.PlaceOnDesktop();
    const KDXRect p = plate->QueryPlateRect();
    // Point takes the vertical coordinate first. For the first plate, at top 11 and left 21, the
    // click lands 14 down and 31 across from the bench's corner.
    const Point at{SInt16(place.top + p.top + 3), SInt16(place.left + p.left + 10)};
    vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, at, 0});
    vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, at, 0});
    // The typing is queued behind the click before anything is pumped, so the entry finds its keys
    // already waiting once it opens.
    typing();
    bench.Pump();
  }
};

TEST_F(PlaqueTest, ASunkenBlackPlateWithGreenBoldText) {
  const KDXRect plate = first->QueryPlateRect();
  ASSERT_FALSE(plate.IsEmpty());
  EXPECT_EQ(plate.top, 11);
  EXPECT_EQ(plate.left, 21);
  EXPECT_EQ(plate.right, 118);
  // The plate blends its edges over what lies under it: the bench's ground.
  const RGBColor ground = LineState::RGBFrom32(bench.BackingPixel(2, 2)), n = WidgetBench::kNeutral;
  const RGBColor dark{UInt16(n.red / 2), UInt16(n.green / 2), UInt16(n.blue / 2)};
  const RGBColor light{0xFFFF, 0xFFFF, 0xFFFF};  // neutral x 1.5, clamped
  // The edges lie just outside the plate: column 20 is left of plate.left (21) and row 10 is above
  // plate.top (11). Right and bottom are exclusive, so column 118 is already the light edge.
  EXPECT_EQ(bench.BackingPixel(20, plate.top + 4), WidgetBench::RGB(KDXBlendColor(0.6, ground, dark)));
  EXPECT_EQ(bench.BackingPixel(60, 10), WidgetBench::RGB(KDXBlendColor(0.6, ground, dark)));
  EXPECT_EQ(bench.BackingPixel(118, plate.top + 4), WidgetBench::RGB(KDXBlendColor(0.6, ground, light)));
  EXPECT_EQ(bench.BackingPixel(60, plate.bottom), WidgetBench::RGB(KDXBlendColor(0.6, ground, light)));
  // Inside: black, and the name in green.
  EXPECT_EQ(bench.BackingPixel(plate.left + 1, plate.top + 1), 0x000000u);
  // The mask keeps red and blue, so any shade of pure green counts as green: 0x008000 does, while
  // 0x404040 counts as other. Smoothed glyph edges therefore pass as well.
  int green = 0, other = 0;
  for (SInt32 y = plate.top; y < plate.bottom; ++y)
    for (SInt32 x = plate.left; x < plate.right; ++x) {
      const UInt32 p = bench.BackingPixel(x, y);
      if (p == 0) continue;
      ((p & 0xFF00FF) == 0 ? green : other)++;
    }
  EXPECT_GT(green, 20);
  EXPECT_EQ(other, 0);
  EXPECT_TRUE(first->fCustomFont->IsBold());
  EXPECT_EQ(bench.ScreenPixel(plate.left + 1, plate.top + 1), 0x000000u);
}

TEST_F(PlaqueTest, LongNamesLoseVowelsThenCondenseThenAreCutAndTheFontStaysBold) {
  // The plaque is only 40 pixels wide and the name has no vowels to lose, so dropping vowels
  // cannot make it fit.
  auto* narrow = new KDXInsetNamePlaque(KDXRect(70, 20, 60, 84), KDXString("Mnmnm Mnmnm Mnmnm Mnmnm Mnmnm"), &bench);
  bench.DrawAll();
  const KDXRect plate = narrow->QueryPlateRect();
  // The text stays within the plate.
  for (SInt32 y = plate.top; y < plate.bottom; ++y) {
    // The first column may hold green from the text, so only red and blue are tested there; the
    // last column must be wholly black.
    EXPECT_EQ(bench.BackingPixel(plate.left, y) & 0xFF00FF, 0u);
    EXPECT_EQ(bench.BackingPixel(plate.right - 1, y) & 0xFFFFFF, 0u) << y;
  }
  EXPECT_TRUE(narrow->fCustomFont->IsBold());
  // Fitting must not leave the condensed style set on the plaque's font after drawing.
  EXPECT_FALSE(narrow->fCustomFont->IsCondensed());
}

TEST_F(PlaqueTest, TypingAndReturnRenamesEscapeCallsNothingTabOpensTheNext) {
  ClickThenType(first, [] {
    Type("Vox");
    PressKey(kKeyReturn, '\r');
  });
  EXPECT_EQ(log, std::vector<std::string>{"first Vox"});
  ClickThenType(first, [] {
    Type("Bass");
    PressKey(kKeyEscape, 0x1B);
  });
  // Still one entry in the log: Escape closed the typed entry without calling HandleUpdate.
  EXPECT_EQ(log.size(), 1u);
  // Tab both commits "Kick" to the first plate and opens the second one's entry, so the keys
  // queued after it land there.
  ClickThenType(first, [] {
    Type("Kick");
    PressKey(kKeyTab, '\t');
    Type("Snare");
    PressKey(kKeyReturn, '\r');
  });
  EXPECT_EQ(log, (std::vector<std::string>{"first Vox", "first Kick", "second Snare"}));
  // The entry lies over the plate, one pixel taller at the top and bottom.
  ASSERT_GE(entries.size(), 3u);
  const KDXRect place = bench.PlaceOnDesktop(), plate = first->QueryPlateRect();
  EXPECT_EQ(entries[0], KDXRect(place.top + plate.top - 1, place.left + plate.left, place.left + plate.right,
                                place.top + plate.bottom + 1));
}

TEST_F(PlaqueTest, AClickOutsideKeepsTheTextAndActsOnItsWidgetOnce) {
  const KDXRect place = bench.PlaceOnDesktop();
  ClickThenType(first, [&] {
    Type("Tom");
    // 95 down and 200 across falls inside the target, which spans 80 to 110 down and 150 to 250
    // across.
    const Point out{SInt16(place.top + 95), SInt16(place.left + 200)};
    vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, out, 0});
    vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, out, 0});
  });
  bench.Pump();
  EXPECT_EQ(log, std::vector<std::string>{"first Tom"});
  // Exactly 1 shows that the click which ended the entry was neither swallowed nor delivered
  // twice.
  EXPECT_EQ(target->clicks, 1);
}

TEST_F(PlaqueTest, AnInitialStringWiderThanThePlateWidensTheEntryAroundItsCentre) {
  auto* plate = new KDXInsetNamePlaque(KDXRect(90, 100, 140, 104), KDXString("Ch"), &bench);
  plate->SetStringUpdateHandler(new Names(log, "wide", "A much longer channel name"));
  bench.DrawAll();
  // Return with nothing typed hands back the handler's initial string, not the plaque's name "Ch".
  ClickThenType(plate, [] { PressKey(kKeyReturn, '\r'); });
  EXPECT_EQ(log, std::vector<std::string>{"wide A much longer channel name"});
  ASSERT_EQ(entries.size(), 1u);
  const KDXRect p = plate->QueryPlateRect(), place = bench.PlaceOnDesktop();
  // Left plus right is twice the centre, which avoids halving. The tolerance of 1 is thus half a
  // pixel, as needed when the widths differ in parity: edges 101 and 138 sum to 239, edges 60 and
  // 180 to 240.
  const SInt32 centre2 = p.left + p.right;
  EXPECT_GT(entries[0].Width(), p.Width());
  EXPECT_LE(std::abs((entries[0].left - place.left) + (entries[0].right - place.left) - centre2), 1);
  // A plate without a handler still opens its entry; what is typed is dropped.
  auto* bare = new KDXInsetNamePlaque(KDXRect(105, 20, 120, 118), KDXString("Bare"), &bench);
  bench.DrawAll();
  ClickThenType(bare, [] {
    Type("x");
    PressKey(kKeyReturn, '\r');
  });
  EXPECT_EQ(entries.size(), 2u);
  EXPECT_STREQ(bare->fName.GetStorage(), "Bare");
  // A disabled plate still takes its click.
  bare->fEnabled = 0;
  // Escape ends the entry so that the pump can return; the observer's third rectangle proves it
  // opened.
  ClickThenType(bare, [] { PressKey(kKeyEscape, 0x1B); });
  EXPECT_EQ(entries.size(), 3u);
}

}  // namespace
