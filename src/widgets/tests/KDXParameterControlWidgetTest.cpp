// The parameter control on the bench: its two mappings against numpy, the
// standard labeler against Python's '%.2g', the order in which its
// listeners hear changes, wheel gestures on the virtual clock and the
// typed-value entry through the entry's seam.
#include "widgets/KDXParameterControlWidget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/KDXApplication.h"
#include "framework/KDXPreferences.h"
#include "platform/carbon/MacWindows.h"
#include "platform/core/Clock.h"
#include "widgets/KDXPopupEntry.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

// Six significant digits keep rounding noise out of the journal: 2.0300000000000002 is written as
// "2.03".
std::string Text(double v) {
  char s[64];
  std::snprintf(s, sizeof s, "%g", v);
  return s;
}

// Hears the adapter's calls and writes them into the journal, with the
// virtual clock at the last one.
class RecordingAdapter : public KDXParameterControlWidgetAdapter {
 public:
  explicit RecordingAdapter(Journal& journal) : fJournal(journal) {}
  void HandleValueChange(double v) override { fJournal.Add("adapter = " + Text(v)); }
  void Touch() override {
    fJournal.Add("adapter touch");
    fTouchedAt = vxo::clock::Now();
  }
  void Release() override {
    fJournal.Add("adapter release");
    fReleasedAt = vxo::clock::Now();
  }
  // Held by reference, so the journal has to outlive the adapter.
  Journal& fJournal;
  uint64_t fTouchedAt = 0, fReleasedAt = 0;
};

void Callback(void* journal, double v) { static_cast<Journal*>(journal)->Add("callback = " + Text(v)); }

// The base control with a count of its redraws.
class CountingControl : public KDXParameterControlWidget {
 public:
  using KDXParameterControlWidget::KDXParameterControlWidget;
  void RefreshDisplay() override {
    ++fRefreshes;
    KDXParameterControlWidget::RefreshDisplay();
  }
  void Draw() override { ++fDraws; }
  int fRefreshes = 0, fDraws = 0;
};

// Members are built in the order they are declared, so the bench comes first: log is bound to its
// journal and generic writes into it. Sharing one journal makes the order between different
// listeners visible.
struct ParameterControlTest : ::testing::Test {
  WidgetBench bench{200, 120};
  Journal& log = bench.Log();
  RecordedParameter generic{log, "generic"};

  // 0 ... 10 on positions 0 ... 100, all three listeners.
  CountingControl* Make(double quantum = 0.5, KDXScaleType type = kKDXLinearScale, double initial = 2.0) {
    // KDXRect takes top, left, right, bottom, so the control spans 20 to 120 across and 20 to 100
    // down. One value unit is 10 positions wide: the default initial value 2 sits at position 20.
    auto* c = new CountingControl(KDXRect(20, 20, 120, 100), KDXString("c"), &bench, nullptr, 0, 10, 0, 100, initial,
                                  quantum, type, 0, &log, Callback);
    c->SetAdapter(adapter = new RecordingAdapter(log));
    c->SetGenericParameterHelper(RecordedParameter::Helper, &generic);
    // Construction already reports the initial value through Callback; clearing lets a test start
    // from an empty journal.
    log.Clear();
    return c;
  }
  RecordingAdapter* adapter = nullptr;
};

}  // namespace

// The cases of the mappings, written out and recomputed with numpy.
TEST_F(ParameterControlTest, MappingsAgreeWithNumpy) {
  struct Control {
    double lo, hi, cmin, cmax, q;
    KDXScaleType type;
    int reversed;
  } controls[] = {
      {0, 10, 0, 100, 0.5, kKDXLinearScale, 0},     {0, 10, 0, 100, 0, kKDXLinearScale, 0},
      {0, 1000, 0, 100, 1, kKDXExponentialScale, 0}, {0, 1000, 0, 100, 1, kKDXExponentialScale, 1},
      {-20, 6, 0, 153, 0.1, kKDXExponentialScale, 0}, {0, std::pow(10, 0.501), 0, 153, 1e-10, kKDXExponentialScale, 0},
      {2, 8, 10, 40, 0.25, kKDXLinearScale, 0},
  };
  const std::string path = bench.Folder() / "mappings.txt";
  std::ofstream out(path);
  for (const Control& k : controls) {
    KDXParameterControlWidget c(KDXRect(0, 0, 10, 10), KDXString("m"), nullptr, nullptr, k.lo, k.hi, k.cmin, k.cmax,
                                k.lo, k.q, k.type, k.reversed, nullptr, nullptr);
    char head[256];
    // Seventeen significant digits carry a double to text and back unchanged, so the script gets
    // exactly the numbers used here.
    std::snprintf(head, sizeof head, "%d %d %.17g %.17g %.17g %.17g %.17g %.17g", int(k.type), k.reversed, k.lo, k.hi,
                  k.cmin, k.cmax, k.q, c.fScaleFactor);
    // Steps of 5% run 10% past both ends, so positions outside the range are covered too: for
    // positions 10 to 40, i = -2 gives 7 and i = 22 gives 43.
    for (int i = -2; i <= 22; ++i) {
      const double position = k.cmin + (k.cmax - k.cmin) * i / 20.0;
      out << "to " << head << " " << Text(position) << " ";
      char v[64];
      std::snprintf(v, sizeof v, "%.17g", c.ConvertControlParameterToValue(position));
      out << v << "\n";
      const double value = k.lo + (k.hi - k.lo) * i / 20.0;
      if (value < k.lo || value > k.hi) continue;  // the inverse takes values of the range
      std::snprintf(v, sizeof v, "%.17g %.17g", value, c.InvertValueToControlParameter(value));
      out << "from " << head << " " << v << "\n";
    }
  }
  // The stream may still hold the last rows in its buffer, so it is closed before the script reads
  // the file.
  out.close();
  std::string report;
  EXPECT_EQ(bench.RunCheck("src/widgets/tests/controls_check.py", {"mappings", path}, &report), 0) << report;
}

TEST_F(ParameterControlTest, StoredValuesAreQuantisedOnlyOnALinearScale) {
  KDXParameterControlWidget linear(KDXRect(0, 0, 10, 10), KDXString("l"), nullptr, nullptr, 0, 10, 0, 100, 0, 0.5,
                                   kKDXLinearScale, 0, nullptr, nullptr);
  KDXParameterControlWidget exponential(KDXRect(0, 0, 10, 10), KDXString("e"), nullptr, nullptr, 0, 10, 0, 100, 0,
                                        0.5, kKDXExponentialScale, 0, nullptr, nullptr);
  // Quantising goes down, not to the nearest step: 3.7 / 0.5 = 7.4 becomes 7 steps, hence 3.5. In
  // a later test 9.9 becomes 9.5 in the same way, though 10 is nearer.
  linear.SetValue(3.7, 0);
  EXPECT_EQ(linear.QueryValue(), 3.5);
  linear.SetValue(12, 0);
  EXPECT_EQ(linear.QueryValue(), 10);
  exponential.SetValue(3.7, 0);
  EXPECT_EQ(exponential.QueryValue(), 3.7);

  // Positions 0 ... 100, values 0 ... 1000, quantum 1: curvature 1.
  KDXParameterControlWidget e(KDXRect(0, 0, 10, 10), KDXString("e"), nullptr, nullptr, 0, 1000, 0, 100, 0, 1,
                              kKDXExponentialScale, 0, nullptr, nullptr);
  // Half way along the exponential scale lies 1001^0.5 - 1 = 30.64, which the quantum of 1 takes
  // down to 30. So the quantum does act on this scale when a value is converted from a position.
  EXPECT_EQ(e.ConvertControlParameterToValue(50), 30);
  // The inverse starts from the quantised 30, not from 30.64, and lands at 49.7 instead of 50. A
  // round trip through both mappings need not return the position it began with.
  EXPECT_NEAR(e.InvertValueToControlParameter(30), 100 * std::log10(31.0) / std::log10(1001.0), 1e-12);
  EXPECT_NEAR(e.InvertValueToControlParameter(30), 49.7, 0.01);
  // Reversed: both ends still map onto both ends.
  KDXParameterControlWidget r(KDXRect(0, 0, 10, 10), KDXString("r"), nullptr, nullptr, 0, 1000, 0, 100, 0, 1,
                              kKDXExponentialScale, 1, nullptr, nullptr);
  EXPECT_EQ(r.ConvertControlParameterToValue(0), 0);
  EXPECT_EQ(r.ConvertControlParameterToValue(100), 1000);
  EXPECT_EQ(r.InvertValueToControlParameter(0), 0);
  EXPECT_EQ(r.InvertValueToControlParameter(1000), 100);
}

// The control is bound to client by address: construction writes into it and Refresh reads from
// it. client is declared first so that it outlives the control.
TEST_F(ParameterControlTest, TheConstructorBindsAndReportsTheInitialValue) {
  double client = 99;
  KDXParameterControlWidget c(KDXRect(0, 0, 10, 10), KDXString("c"), nullptr, &client, 0, 10, 0, 100, 4, 0.5,
                              kKDXLinearScale, 0, &log, Callback);
  EXPECT_EQ(client, 4) << "the initial value overwrites the client's";
  EXPECT_EQ(c.QueryControlParameter(), 40);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"callback = 4"});
  client = 6;  // written from outside: Refresh brings the control up to date
  log.Clear();
  c.Refresh();
  EXPECT_EQ(c.QueryControlParameter(), 60);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"callback = 6"});
  log.Clear();
  c.Refresh();
  EXPECT_TRUE(log.Lines().empty()) << "in step: nothing happens";
}

TEST_F(ParameterControlTest, StandardLabelerWritesWhatPythonsFormatWrites) {
  const double values[] = {0,     0.005,  -0.004, 0.0099, 0.01, 0.5,  1,      440,     999,  1000,
                           15000, -2.5e4, 999999, 1e6,    4.4e7, 1e9, 2.5e9, -3e12, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  const std::string path = bench.Folder() / "labels.txt";
  std::ofstream out(path);
  for (double v : values) {
    char text[64];
    // The '#' filling exposes a missing terminator, which zeros left on the stack could hide.
    std::memset(text, '#', sizeof text);
    // Goes in as the number of characters allowed, without the terminator, hence 63 for 64 bytes,
    // and comes back as the number written.
    long length = 63;
    StandardLabeler(nullptr, v, text, length);
    ASSERT_LT(length, 64);
    ASSERT_EQ(text[length], '\0') << v << ": always a whole string";
    char value[32];
    std::snprintf(value, sizeof value, "%.17g", v);
    out << value << "\t" << text << "\n";
  }
  out.close();
  std::string report;
  EXPECT_EQ(bench.RunCheck("src/widgets/tests/controls_check.py", {"labels", path}, &report), 0) << report;

  // Labels keep two significant digits. 0.005 becomes 5 thousandths and 15000 becomes 15
  // thousands, but 440 gets no letter: '%.2g' changes to exponent form once the exponent reaches
  // the precision, as in 4.4 x 10^2.
  const struct {
    double v;
    const char* text;
  } named[] = {{0.005, "5m"}, {15000, "15k"}, {440, "4.4e+02"}, {-0.004, "-4m"}, {2.5e9, "2.5e+09"}};
  for (const auto& n : named) {
    char text[32];
    long length = 31;
    StandardLabeler(nullptr, n.v, text, length);
    EXPECT_STREQ(text, n.text);
    EXPECT_EQ(length, long(std::strlen(n.text)));
  }
  // Room for fewer characters: cut, and still a whole string.
  char small[4] = {'#', '#', '#', '#'};
  // Of "4.4e+02" two characters fit, and the terminator takes a third byte. The buffer must
  // therefore hold one byte more than room says, even when room is 0.
  long room = 2;
  StandardLabeler(nullptr, 440, small, room);
  EXPECT_STREQ(small, "4.");
  EXPECT_EQ(room, 2);
  room = 0;
  StandardLabeler(nullptr, 440, small, room);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(room, 0);
}

// SetValue tells the adapter, the callback and then the generic parameter, and only if its second
// argument asks for it. SetControl puts the callback before the adapter.
TEST_F(ParameterControlTest, ListenersHearChangesInTheirOrders) {
  CountingControl* c = Make();
  const int refreshes = c->fRefreshes;
  c->SetValue(2.0, 1);  // the stored value
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(c->fRefreshes, refreshes) << "nothing is redrawn";

  // 4.2 is stored as 4, eight whole steps of 0.5, and the listeners hear the stored value, not the
  // one passed in.
  c->SetValue(4.2, 1);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"adapter = 4", "callback = 4", "generic = 4"}));
  EXPECT_EQ(c->QueryControlParameter(), 40);
  EXPECT_EQ(c->fRefreshes, refreshes + 1);
  log.Clear();
  c->SetValue(6, 0);
  EXPECT_TRUE(log.Lines().empty()) << "not notified";

  // A position: the callback first, and even when nothing changed.
  c->SetControl(60);
  c->SetControl(200);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"callback = 6", "adapter = 6", "generic = 6", "callback = 10",
                                                   "adapter = 10", "generic = 10"}));
  EXPECT_EQ(c->QueryControlParameter(), 100) << "clamped";
  log.Clear();
  // One quantum of 0.5 is 5 positions wide. The position snaps to the quantised value, so even
  // these small moves cost a whole quantum, and the second one starts at 95, not at 99.
  c->BumpControlDown();  // 99: 9.9 quantised to 9.5, the position snaps to 95
  EXPECT_EQ(c->QueryValue(), 9.5);
  EXPECT_EQ(c->QueryControlParameter(), 95);
  c->StepControlDown();  // 94.5: 9.45 quantised to 9
  EXPECT_EQ(c->QueryValue(), 9);
  EXPECT_EQ(c->QueryControlParameter(), 90);
}

// During the touch an outside update leaves the stored 2 alone; after Release the same call goes
// through and reports in SetValue's order. Touch and Release both reach the generic parameter
// before the adapter.
TEST_F(ParameterControlTest, OutsideUpdatesWaitWhileTheUserHoldsTheControl) {
  CountingControl* c = Make();
  c->Touch();
  c->UpdateGraphicFromParameter(7);
  EXPECT_EQ(c->QueryValue(), 2);
  c->Release();
  c->UpdateGraphicFromParameter(7);
  EXPECT_EQ(c->QueryValue(), 7);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"WidgetTouched 0", "GenericParameterTouch generic", "adapter touch",
                                                   "WidgetUntouched 0", "GenericParameterRelease generic",
                                                   "adapter release", "adapter = 7", "callback = 7", "generic = 7"}));
}

// Two steps 0.1 s apart: one touch at the first, one release 0.25 s
// after the second, a report at each.
TEST_F(ParameterControlTest, AWheelGestureIsOneTouchClosedAQuarterSecondAfterItsLastStep) {
  // A quantum of 0 switches quantising off. With the default 0.5 the small wheel steps would be
  // lost, as 2.03 would drop back to 2.
  CountingControl* c = Make(0);
  const KDXPoint inside(60, 50);
  // Three steps of 0.1 take position 20 to 20.3, value 2.03; two more at 0.3 of that size take it
  // to 20.36, value 2.036. The 6 ticks between them stay within the quarter second, so the gesture
  // goes on, and the final 20 ticks, a third of a second, let it close.
  bench.Run({Wheel(inside, 3), Wait(6), Wheel(inside, 2, 0x0100), Wait(20)});
  const std::vector<std::string> want = {"WidgetTouched 0", "GenericParameterTouch generic", "adapter touch",
                                         "callback = 2.03", "adapter = 2.03",                "generic = 2.03",
                                         "callback = 2.036", "adapter = 2.036",              "generic = 2.036",
                                         "WidgetUntouched 0", "GenericParameterRelease generic", "adapter release"};
  ASSERT_EQ(log.Lines().size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(log.Lines()[i].substr(0, want[i].size()), want[i]) << i;
  EXPECT_NEAR(c->QueryControlParameter(), 2 * 10 + 3 * 0.1 + 2 * 0.1 * 0.3, 1e-9) << "Command: steps of 0.3";
  EXPECT_EQ(c->fTouchTimeout, nullptr) << "the release deleted the timeout";
  EXPECT_EQ(c->fTouchCount, 0);
  // Six ticks from the touch to the second step, then 0.25 s.
  const uint64_t gap = adapter->fReleasedAt - adapter->fTouchedAt;
  EXPECT_GE(gap, 6 * vxo::clock::kNanosPerTick + vxo::clock::kNanosPerSecond / 4);
  EXPECT_LE(gap, 7 * vxo::clock::kNanosPerTick + vxo::clock::kNanosPerSecond / 4);
}

TEST_F(ParameterControlTest, ATouchDuringAWheelGestureClosesTheGestureFirst) {
  CountingControl* c = Make(0);
  // Opens a gesture that still waits for its timeout, since the virtual clock is not run on here.
  ASSERT_TRUE(c->HitTestWheel(KDXPoint(60, 50), 0, 1, 1, false));
  log.Clear();
  c->Touch();
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"WidgetUntouched 0", "GenericParameterRelease generic",
                                                   "adapter release", "WidgetTouched 0",
                                                   "GenericParameterTouch generic", "adapter touch"}));
  // A timeout left behind would later release the touch the user still holds.
  EXPECT_EQ(c->fTouchTimeout, nullptr);
  c->Release();
  EXPECT_EQ(c->fTouchCount, 0);
}

TEST_F(ParameterControlTest, WheelStepsOffTheControlOrSwitchedOffAreNotTaken) {
  CountingControl* c = Make(0);
  // Bounds {20, 20, 120, 100}: the edges miss.
  const KDXPoint misses[] = {{20, 50}, {120, 50}, {60, 20}, {60, 100}, {10, 10}};
  for (const KDXPoint& p : misses) EXPECT_FALSE(c->HitTestWheel(p, 0, 1, 1, false)) << p.h << "," << p.v;
  EXPECT_TRUE(log.Lines().empty());
  // Horizontal and inverted steps go the other way.
  EXPECT_TRUE(c->HitTestWheel(KDXPoint(60, 50), 0, 0, 1, false));
  EXPECT_NEAR(c->QueryControlParameter(), 19.9, 1e-9);
  EXPECT_TRUE(c->HitTestWheel(KDXPoint(60, 50), 0, 1, 1, true));
  EXPECT_NEAR(c->QueryControlParameter(), 19.8, 1e-9);
  // Ends the wheel gesture by hand. Its timeout would otherwise still be set, and the check for a
  // null fTouchTimeout at the end would fail.
  c->Release();

  FreshHome home("wheel");
  auto* app = new KDXApplication('vCon', 'cnsl', "VXO Console Prefs", "VXOConsole Preferences");
  UpdatePreference<SInt32>('scWl', 1, 'ena ');
  log.Clear();
  // A step of the kind that was taken in the test above is now refused, and it leaves neither a
  // journal line nor a timeout.
  EXPECT_FALSE(c->HitTestWheel(KDXPoint(60, 50), 0, 1, 1, false));
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(c->fTouchTimeout, nullptr);
  delete app;
  EnablePreferenceFlushing(false);
}

namespace {

// What the entries were opened with.
struct EntryScript {
  // One text for each entry opened, in order, because a Tab can open a second entry; area keeps
  // the last one only.
  std::vector<std::string> offered;
  KDXRect area;
  static void Observe(const KDXRect& area, const char* text, void* data) {
    auto* s = static_cast<EntryScript*>(data);
    s->offered.push_back(text);
    s->area = area;
  }
};

// Queues the keys typed into the next entry, then the ending key.
void Type(const std::string& text, UInt8 endKey = kKeyReturn, UInt16 endModifiers = 0) {
  // The keys have to be queued before the entry opens, because DoPopup returns only when the entry
  // has ended.
  Point mouse;
  GetGlobalMouse(&mouse);
  auto key = [&](UInt8 code, UInt8 ch, UInt16 modifiers) {
    const unsigned long message = (unsigned long)(code) << kKeyCodeShift | ch;
    vxo::events::InjectEvent(EventRecord{keyDown, message, 0, mouse, modifiers});
    vxo::events::InjectEvent(EventRecord{keyUp, message, 0, mouse, modifiers});
  };
  for (unsigned char c : text) key(0, c, 0);
  // An endKey of 0 adds no closing key, for an entry that is to be ended by a click.
  if (endKey != 0) key(endKey, endKey == kKeyTab ? '\t' : endKey == kKeyEscape ? 0x1B : '\r', endModifiers);
}

// A control with a readout box whose click opens the entry, as the slider's
// and the knob's do.
class EntryControl : public CountingControl {
 public:
  using CountingControl::CountingControl;
  bool CanPopup() override { return true; }
  bool DoPopup() override {
    RunValueEntry(KDXRect(fBounds.top, fBounds.left, fBounds.right, fBounds.top + 12), Filter);
    return true;
  }
  // A non-zero answer lets the character into the field, so "7x.5" arrives as "7.5".
  static int Filter(unsigned char c, void*) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; }
};

}  // namespace

TEST_F(ParameterControlTest, TheValueEntryAppliesWhatWasTypedAndPassesTabAndClicksOn) {
  EntryScript script;
  // The observer stays installed beyond this call and points at a local, so the test has to remove
  // it before it returns.
  KDXSetPopupEntryObserver(EntryScript::Observe, &script);
  auto* first = new EntryControl(KDXRect(10, 10, 60, 60), KDXString("a"), &bench, nullptr, 0, 10, 0, 100, 1, 0,
                                 kKDXLinearScale, 0, nullptr, nullptr);
  auto* second = new EntryControl(KDXRect(10, 100, 160, 60), KDXString("b"), &bench, nullptr, 0, 10, 0, 100, 2, 0,
                                  kKDXLinearScale, 0, nullptr, nullptr);
  first->SetGenericParameterHelper(RecordedParameter::Helper, &generic);

  // Entries open over the window's port, as from a click.
  SetPort(GetWindowPort(bench.Window()->GetWindowRef()));
  Type("7x.5");  // the x never reaches the field
  first->DoPopup();
  EXPECT_EQ(script.offered, std::vector<std::string>{"1"}) << "the labeler's text";
  EXPECT_EQ(first->QueryValue(), 7.5);
  const KDXRect place = bench.PlaceOnDesktop();
  EXPECT_EQ(script.area, KDXRect(place.top + 10, place.left + 10, place.left + 60, place.top + 22));

  // Tab: typed into the first, then the second's entry opens.
  Type("3", kKeyTab);
  Type("8");
  script.offered.clear();
  first->DoPopup();
  EXPECT_EQ(script.offered, (std::vector<std::string>{"7.5", "2"}));
  EXPECT_EQ(first->QueryValue(), 3);
  EXPECT_EQ(second->QueryValue(), 8);

  // Cancelled: the text stays, and is applied.
  first->SetValue(4, 0);
  Type("9", kKeyEscape);
  first->DoPopup();
  EXPECT_EQ(first->QueryValue(), 4);

  // A click out on the third control reaches it, once.
  struct ClickCounting : EntryControl {
    using EntryControl::EntryControl;
    bool HitTest(TWind*, const KDXPoint& p) override {
      fHits.push_back(p);
      return WouldHit(p);
    }
    std::vector<KDXPoint> fHits;
  };
  auto* third = new ClickCounting(KDXRect(70, 10, 60, 110), KDXString("c"), &bench, nullptr, 0, 10, 0, 100, 2, 0,
                                  kKDXLinearScale, 0, nullptr, nullptr);
  Type("5", 0);
  // Point takes v first, KDXPoint h first. This is 90 down and 30 across in the window, inside the
  // third control, and arrives there as KDXPoint(30, 90).
  const Point out{SInt16(place.top + 90), SInt16(place.left + 30)};
  vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, out, 0});
  vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, out, 0});
  first->DoPopup();
  // Handles what is still queued, so a second delivery of the click would be counted as well.
  bench.Pump();
  EXPECT_EQ(first->QueryValue(), 5);
  ASSERT_EQ(third->fHits.size(), 1u);
  EXPECT_EQ(third->fHits[0], KDXPoint(30, 90));
  KDXSetPopupEntryObserver(nullptr, nullptr);
}
