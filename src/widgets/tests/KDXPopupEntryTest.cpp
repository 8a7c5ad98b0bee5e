/*
 * Drives text entries with key and mouse events that are queued beforehand. The KDXPopupEntry
 * constructor runs the entry until a key or a click ends it, so Type and Press must come first.
 * Afterwards the caller's buffer holds the result and the object's queries tell how the entry
 * ended. Run wraps this for the plain cases and leaves deleting the entry to the test. Further
 * cases cover window order, clicks outside the entry, the validator and the modifier queries.
 */
#include "widgets/KDXPopupEntry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/carbon/Events.h"
#include "platform/carbon/QuickDraw.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

void Press(UInt8 code, UInt8 ch, UInt16 modifiers = 0) {
  Point mouse;
  GetGlobalMouse(&mouse);
  const unsigned long message = (unsigned long)(code) << kKeyCodeShift | ch;
  vxo::events::InjectEvent(EventRecord{keyDown, message, 0, mouse, modifiers});
  vxo::events::InjectEvent(EventRecord{keyUp, message, 0, mouse, modifiers});
}
void Type(const std::string& s) {
  for (unsigned char c : s) Press(0, c);
}
int DigitsOnly(unsigned char c, void*) { return c >= '0' && c <= '9'; }

class PopupEntryTest : public ::testing::Test {
 protected:
  WidgetBench bench{200, 100};
  void SetUp() override { SetPort(GetWindowPort(bench.Window()->GetWindowRef())); }
  // Runs one entry over "0.5" (or the given text) on the queued input.
  std::string Run(KDXPopupEntry** out, const char* initial = "0.5", int (*filter)(unsigned char, void*) = nullptr,
                  size_t size = 255) {
    // The entry learns the capacity from size, terminator included, so size must not exceed these
    // 400 bytes.
    char text[400];
    std::strcpy(text, initial);
    *out = new KDXPopupEntry(KDXRect(10, 10, 80, 24), text, filter, nullptr, nullptr, bench.Window(), size);
    return text;
  }
};

TEST_F(PopupEntryTest, TheEndingKeysDecideWhatComesBack) {
  struct Case {
    UInt8 code, ch;
    UInt16 modifiers;
    const char* result;
    bool cancelled, tab, shiftTab;
  } cases[] = {
      {kKeyReturn, '\r', 0, "12", false, false, false},
      {kKeyEnter, 3, 0, "12", false, false, false},
      {kKeyEscape, 0x1B, 0, "0.5", true, false, false},
      {47, '.', cmdKey, "0.5", true, false, false},
      {kKeyTab, '\t', 0, "12", false, true, false},
      {kKeyTab, '\t', shiftKey, "12", false, true, true},
  };
  for (const Case& c : cases) {
    // Typing replaces the initial text as a whole, so the result is "12" and not "0.512". A
    // cancelled entry gives back the initial text instead.
    Type("12");
    Press(c.code, c.ch, c.modifiers);
    KDXPopupEntry* e = nullptr;
    EXPECT_EQ(Run(&e), c.result) << int(c.code);
    EXPECT_EQ(e->QueryWasCancelled(), c.cancelled) << int(c.code);
    EXPECT_EQ(e->QueryDidTab(), c.tab) << int(c.code);
    EXPECT_EQ(e->QueryWasShiftTab(), c.shiftTab) << int(c.code);
    Point p{0, 0};
    EXPECT_FALSE(e->QueryClickOut(p));
    delete e;
  }
}

TEST_F(PopupEntryTest, TheFilterBlocksLettersButNotEditingKeys) {
  Type("1a2b3");
  // Delete, arrow and Return carry characters that DigitsOnly refuses, yet they still take effect.
  Press(51, 8);           // delete backwards: "12"
  Press(123, 0x1C);       // left arrow
  Type("9");              // "192"
  Press(kKeyReturn, '\r');
  KDXPopupEntry* e = nullptr;
  EXPECT_EQ(Run(&e, "0.5", DigitsOnly), "192");
  delete e;
}

TEST_F(PopupEntryTest, LongTextsAreCutToTheLimitAndToTheCallersBuffer) {
  KDXPopupEntry* e = nullptr;
  // However long: cut, never emptied (a value would go to 0, a name blank).
  for (size_t n : {300, 1017, 1100}) {
    // One of the 255 bytes goes to the terminator, which leaves 254 characters for all three
    // lengths.
    Type(std::string(n, '7'));
    Press(kKeyReturn, '\r');
    EXPECT_EQ(Run(&e), std::string(254, '7')) << n;
    delete e;
  }
  // A smaller buffer: never written past its end.
  Type("123456");
  Press(kKeyReturn, '\r');
  EXPECT_EQ(Run(&e, "", nullptr, 4), "123");
  delete e;
}

// While the entry runs it is the window the user sees and clicks over the
// control: in front of the parent that joined its group after it.
TEST_F(PopupEntryTest, TheEntryIsInFrontOfItsParentWhileItRuns) {
  struct Probe {
    Point at;
    WindowRef seen = nullptr;
    // The filter is called while the entry runs, which makes it the moment to ask FindWindow what
    // lies on top. One typed character is enough to trigger it.
    static int Filter(unsigned char, void* self) {
      auto* p = static_cast<Probe*>(self);
      FindWindow(p->at, &p->seen);
      return 1;
    }
  } probe;
  const KDXRect place = bench.PlaceOnDesktop();
  // The entry spans 10 to 24 down and 10 to 80 across, so 17 and 40 fall inside it.
  probe.at = Point{SInt16(place.top + 17), SInt16(place.left + 40)};
  Type("4");
  Press(kKeyReturn, '\r');
  char text[255] = "0.5";
  auto* e = new KDXPopupEntry(KDXRect(10, 10, 80, 24), text, &Probe::Filter, nullptr, &probe, bench.Window());
  EXPECT_NE(probe.seen, nullptr);
  EXPECT_EQ(probe.seen, e->GetWindowRef());
  EXPECT_NE(probe.seen, bench.Window()->GetWindowRef());
  delete e;
}

TEST_F(PopupEntryTest, AClickInTheParentEndsTheEntryAndReachesIt) {
  Type("42");
  const KDXRect place = bench.PlaceOnDesktop();
  // 60 down is below the entry, which ends at 24, but still in the window.
  const Point out{SInt16(place.top + 60), SInt16(place.left + 50)};
  vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, out, 0});
  vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, out, 0});
  KDXPopupEntry* e = nullptr;
  EXPECT_EQ(Run(&e), "42") << "no validator: accepted";
  Point p{0, 0};
  ASSERT_TRUE(e->QueryClickOut(p));
  EXPECT_EQ(p.h, out.h);
  EXPECT_EQ(p.v, out.v);
  delete e;
  bench.Pump();
  EXPECT_EQ(bench.LastHit(), -1) << "the click went on to the window";
}

TEST_F(PopupEntryTest, ModifierQueries) {
  const Point at{SInt16(bench.PlaceOnDesktop().top + 60), SInt16(bench.PlaceOnDesktop().left + 50)};
  auto down = [&](UInt16 modifiers) { vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, at, modifiers}); };
  down(controlKey);
  bench.Pump();
  EXPECT_TRUE(KDXIsContextClick());
  EXPECT_TRUE(KDXIsControlKeyDown());
  EXPECT_FALSE(KDXIsCommandChordDown(0x0900));
  vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, at, 0});
  vxo::events::SetSecondaryButton(true);
  down(0);
  bench.Pump();
  // The second button makes a context click without the Control key.
  EXPECT_TRUE(KDXIsContextClick());
  EXPECT_EQ(KDXIs2ndButtonClick(), 2u);
  vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, at, 0});
  vxo::events::SetSecondaryButton(false);
  down(cmdKey | optionKey);
  bench.Pump();
  // 0x0900 is cmdKey and optionKey together, 0x0100 and 0x0800. The chord needs both, so Command
  // alone, tried last, does not count.
  EXPECT_TRUE(KDXIsCommandChordDown(0x0900));
  EXPECT_FALSE(KDXIsContextClick());
  EXPECT_FALSE(KDXIsShiftKeyDown());
  vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, at, 0});
  down(cmdKey);
  bench.Pump();
  EXPECT_FALSE(KDXIsCommandChordDown(0x0900));
  vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, at, 0});
  bench.Pump();
}

}  // namespace

// After a click out the validator still decides what reaches the buffer.
TEST_F(PopupEntryTest, AfterAClickOutTheValidatorStillDecides) {
  struct Numbers {
    // Answers 0 at the first character that is not a digit and 1 otherwise, also for an empty
    // text.
    static int Only(char* text, void* calls) {
      ++*static_cast<int*>(calls);
      for (const char* c = text; *c; ++c)
        if (*c < '0' || *c > '9') return 0;
      return 1;
    }
  };
  const KDXRect place = bench.PlaceOnDesktop();
  const Point out{SInt16(place.top + 60), SInt16(place.left + 50)};
  // No filter is passed, so the x of "7x" gets as far as the validator. That text is refused and
  // the buffer keeps "0.5", while "77" is copied into it.
  for (const char* typed : {"7x", "77"}) {
    Type(typed);
    vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, out, 0});
    vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, out, 0});
    char text[255] = "0.5";
    int calls = 0;
    auto* e = new KDXPopupEntry(KDXRect(10, 10, 80, 24), text, nullptr, &Numbers::Only, &calls, bench.Window());
    Point p{0, 0};
    EXPECT_TRUE(e->QueryClickOut(p)) << typed;
    EXPECT_EQ(calls, 1) << typed;
    EXPECT_STREQ(text, std::string(typed) == "77" ? "77" : "0.5") << "a rejected text leaves the buffer";
    delete e;
    // Handles this round's remaining mouse events before the next round queues its own.
    bench.Pump();
  }
}
