/*
 * Draws a box's routing matrix as a grid of outputs against inputs and turns clicks, drags and
 * wheel turns into edits of the box's backing data. Init takes the output and input counts and the
 * grid's origin; the scroll bars are attached after it, since their ranges come from those values.
 * A click goes through HitTest to a tracking loop, which changes crosspoint bits or pair links,
 * repaints, informs the mixer section and renames its tabs. Paths, links and bits stay in the
 * backing data and are looked up again on use. The preset calls at the end pass that same data to
 * the payload functions.
 */
#include "console/KDXMatrixWidgetDWH.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "boxaccess/VXODriverReference.h"
#include "console/KDXMatrixConfigPayload.h"
#include "console/KDXVXOChannelProps.h"
#include "console/KDXVXOConsoleBoxTables.h"
#include "console/KDXVXOConsoleWindow.h"
#include "console/KDXVXOMixerSection.h"
#include "console/KDXRoundedAlphaTabbedBevel.h"
#include "framework/GiveApplicationTime.h"
#include "framework/KDXBitVector.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXFont.h"
#include "framework/KDXStartupGlobals.h"
#include "model/KDXPortPathTuple.h"
#include "model/KDXVXOBackingData.h"
#include "platform/carbon/Cursors.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/QDPorts.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/KDXScrollBarWidget.h"
#include "widgets/KDXWidgetHost.h"

namespace {

constexpr RGBColor kBlack{0, 0, 0};
constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kTile{0x8000, 0x8000, 0x8000};
constexpr RGBColor kTileLight{0xC000, 0xC000, 0xC000};
constexpr RGBColor kTileDark{0x4000, 0x4000, 0x4000};
constexpr RGBColor kLinkedEdge{0x9999, 0x9999, 0x9999};

// The clamp matters for short gradients: a mark 3 pixels high steps through 0.9, 0.4 and -0.1, and
// a negative level must not reach the unsigned conversion. A level of 0.5 gives 32767 in each
// channel.
RGBColor Grey(double level) {
  const UInt16 v = UInt16(std::clamp(level, 0.0, 1.0) * 65535.0);
  return RGBColor{v, v, v};
}

void Line(SInt32 h1, SInt32 v1, SInt32 h2, SInt32 v2) {
  MoveTo(SInt16(h1), SInt16(v1));
  LineTo(SInt16(h2), SInt16(v2));
}

// A null string or one without storage becomes an empty C string, so callers can take its length
// or draw it without a test.
const char* Text(const KDXString* s) { return s != nullptr && s->GetStorage() != nullptr ? s->GetStorage() : ""; }

// v is the text's baseline, not its top, because QuickDraw draws text from the pen position.
void DrawCString(const char* s, SInt32 h, SInt32 v) {
  MoveTo(SInt16(h), SInt16(v));
  DrawText(s, 0, SInt16(std::strlen(s)));
}

}  // namespace

KDXMatrixWidgetDWH::KDXMatrixWidgetDWH(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXWidget(bounds, name, host) {}

// The label buffer and the font are allocated lazily while drawing and belong to the widget;
// either may still be null here. The scroll bars are handed in from outside and are not deleted.
KDXMatrixWidgetDWH::~KDXMatrixWidgetDWH() {
  delete fLabelBuffer;
  delete fLabelFont;
}

// Null without a window, so each user of the configuration here has to test the result.
KDXVXOBackingData* KDXMatrixWidgetDWH::QueryCurrentBoxConfig() {
  return fOwner2 != nullptr ? fOwner2->QueryCurrentBoxConfig() : nullptr;
}

SInt32 KDXMatrixWidgetDWH::QueryCurrentBoxID() { return fOwner2 != nullptr ? fOwner2->QueryCurrentBoxID() : -1; }

// Has to run before the scroll bars are attached: their maximum and span come from the counts and
// the grid origin set here. Without a box configuration it leaves fInitialised unset.
void KDXMatrixWidgetDWH::Init() {
  KDXVXOBackingData* bd = QueryCurrentBoxConfig();
  if (bd == nullptr) return;
  // The model fills a known box's tables when it arrives; filling them
  // again would drop the names and crosspoints it read from the box's
  // state, so only a box without tables gets them here.
  if (bd->QueryState().inputTuples.empty() && bd->QueryState().mixBusTuples.empty()) {
    const SInt32 box = QueryCurrentBoxID();
    const UInt32 type = VXOGetBoxType(nullptr, UInt32(box));
    const bool fixed = VXOQueryMixerSupportsFixedProcessBusses(nullptr, UInt32(box)) != 0;
    InitializeConfigMatrixData(long(type), fixed, *bd);
  }
  // The counts are read after the tables may have been filled; taken earlier, a new box would show
  // an empty matrix.
  TakeCounts();
  fGridTop = fBounds.bottom - kGridHeight;
  // Provisional: SetHScrollbar moves the grid's left edge to that of the bar, which leaves the
  // space before it for the row labels.
  fGridLeft = fBounds.left;
  fInitialised = true;
}

// Caches the table sizes that bound the loops and lookups below. It must be called again when the
// tables change size, as the preset read does.
void KDXMatrixWidgetDWH::TakeCounts() {
  KDXVXOBackingData* bd = QueryCurrentBoxConfig();
  fOutputs = bd != nullptr ? long(bd->QueryState().mixBusTuples.size()) : 0;
  fInputs = bd != nullptr ? long(bd->QueryState().inputTuples.size()) : 0;
}

// Whole cells only: with 24-pixel cells a grid 100 pixels wide shows 4 columns, and the remaining
// 4 pixels belong to no visible column. The lower bound of 0 covers a grid edge beyond the bounds.
long KDXMatrixWidgetDWH::VisibleColumns() const { return std::max<SInt32>(0, fBounds.right - fGridLeft) / kCell; }
long KDXMatrixWidgetDWH::VisibleRows() const { return std::max<SInt32>(0, fBounds.bottom - fGridTop) / kCell; }
// A bar's value is the index of the first visible line, so view position plus this gives the table
// index. Without a bar the view starts at 0.
long KDXMatrixWidgetDWH::FirstColumn() const { return fHScroll != nullptr ? long(fHScroll->QueryIntValue()) : 0; }
long KDXMatrixWidgetDWH::FirstRow() const { return fVScroll != nullptr ? long(fVScroll->QueryIntValue()) : 0; }

void KDXMatrixWidgetDWH::SetVScrollbar(KDXScrollBarWidget* bar) {
  fVScroll = bar;
  if (bar != nullptr) {
    // The callback is static and gets the widget back through the reference, so both have to be
    // set on the bar.
    bar->SetHelper(VScrollbarCallback);
    bar->SetReference(this);
    bar->SetMinimum(0);
    bar->SetMaximum(double(fOutputs));
    bar->SetSpan(double(VisibleRows()));
    bar->SetStepSize(1);
  }
  UpdateParent();
}

void KDXMatrixWidgetDWH::SetHScrollbar(KDXScrollBarWidget* bar) {
  fHScroll = bar;
  if (bar != nullptr) {
    KDXRect r;
    bar->QueryWidgetBounds(r);
    // Must come before SetSpan, because VisibleColumns measures from fGridLeft.
    fGridLeft = r.left;
    bar->SetHelper(HScrollbarCallback);
    bar->SetReference(this);
    bar->SetMinimum(0);
    bar->SetMaximum(double(fInputs));
    bar->SetSpan(double(VisibleColumns()));
    bar->SetStepSize(1);
  }
  UpdateParent();
}

void KDXMatrixWidgetDWH::VScrollbarCallback(void* matrix, double) {
  auto* m = static_cast<KDXMatrixWidgetDWH*>(matrix);
  // Vertical scrolling leaves the column labels as they are, so Draw may skip them. The flag is up
  // just for the length of the UpdateParent call; left set, it would keep the labels from later
  // full draws.
  m->fSkipColumnLabels = 1;
  m->UpdateParent();
  m->fSkipColumnLabels = 0;
}

void KDXMatrixWidgetDWH::HScrollbarCallback(void* matrix, double) {
  auto* m = static_cast<KDXMatrixWidgetDWH*>(matrix);
  m->fSkipRowLabels = 1;
  m->UpdateParent();
  m->fSkipRowLabels = 0;
}

// Accepts a null bar, so CommandDrag can move both axes without testing the vertical one.
void KDXMatrixWidgetDWH::SetScroll(KDXScrollBarWidget* bar, double value, int notify) {
  if (bar != nullptr) bar->SetValue(value, notify);
}

void KDXMatrixWidgetDWH::ScrollUpHelper() {
  if (fVScroll) SetScroll(fVScroll, fVScroll->QueryIntValue() - 1, 1);
}
void KDXMatrixWidgetDWH::ScrollDownHelper() {
  if (fVScroll) SetScroll(fVScroll, fVScroll->QueryIntValue() + 1, 1);
}
void KDXMatrixWidgetDWH::ScrollLeftHelper() {
  if (fHScroll) SetScroll(fHScroll, fHScroll->QueryIntValue() - 1, 1);
}
void KDXMatrixWidgetDWH::ScrollRightHelper() {
  if (fHScroll) SetScroll(fHScroll, fHScroll->QueryIntValue() + 1, 1);
}

// Scrolls one line per event whatever the size of delta; a delta below 1, zero included, goes down
// or right. Axis 1 is vertical, any other value horizontal. Inside the bounds the event counts as
// handled even if there is no bar to move.
bool KDXMatrixWidgetDWH::HitTestWheel(const KDXPoint& p, long, long axis, long delta, bool) {
  if (!fVisible || !fEnabled) return false;
  if (!(p.h > fBounds.left && p.h < fBounds.right && p.v > fBounds.top && p.v < fBounds.bottom)) return false;
  if (axis == 1) {
    if (delta < 1)
      ScrollDownHelper();
    else
      ScrollUpHelper();
  } else {
    if (delta < 1)
      ScrollRightHelper();
    else
      ScrollLeftHelper();
  }
  return true;
}

// Answers true when the widget claims the cursor, that is with the Command key down inside the
// bounds. It does so even if the cursor resource could not be loaded, in which case the old shape
// stays.
bool KDXMatrixWidgetDWH::SetCursor(KDXPoint& p) {
  const bool inside = p.h > fBounds.left && p.h < fBounds.right && p.v > fBounds.top && p.v < fBounds.bottom;
  if (!inside || !KDXIsCommandKeyDown()) return false;
  CursHandle cursor = GetCursor(kCommandDragCursor);
  if (cursor != nullptr) ::SetCursor(*cursor);
  return true;
}

void KDXMatrixWidgetDWH::UpdateParent() { KDXWidget::UpdateParent(); }

// ---- the matrix data

long KDXMatrixWidgetDWH::CountMixers() {
  long count = 0;
  for (long o = 0; o < fOutputs; ++o) {
    ++count;
    // A linked pair is one mixer, so its odd member is stepped over: six outputs with 0 and 1
    // linked give 5. RefreshMixerTabs walks the outputs by the same rule, and the two must stay in
    // step.
    if (o % 2 == 0 && o + 1 < fOutputs && IsOutputLinked(o)) ++o;
  }
  return count;
}

KDXPortPathTuple* KDXMatrixWidgetDWH::QueryNthOutputPath(long n) {
  KDXVXOBackingData* bd = QueryCurrentBoxConfig();
  // The index is checked against the cached count and then against the list itself, so a list that
  // has shrunk since TakeCounts gives null instead of an access past its end.
  if (bd == nullptr || n < 0 || n >= fOutputs) return nullptr;
  auto& list = bd->QueryState().mixBusTuples;
  return size_t(n) < list.size() ? list[size_t(n)].get() : nullptr;
}

KDXPortPathTuple* KDXMatrixWidgetDWH::QueryNthInputPath(long n) {
  KDXVXOBackingData* bd = QueryCurrentBoxConfig();
  if (bd == nullptr || n < 0 || n >= fInputs) return nullptr;
  auto& list = bd->QueryState().inputTuples;
  return size_t(n) < list.size() ? list[size_t(n)].get() : nullptr;
}

// The vector belongs to one output, and its bit j says whether input j feeds that output.
KDXBitVector* KDXMatrixWidgetDWH::QueryNthMixerBitmap(long n) {
  KDXVXOBackingData* bd = QueryCurrentBoxConfig();
  if (bd == nullptr || n < 0 || n >= fOutputs) return nullptr;
  auto& list = bd->QueryState().mixBitmaps;
  return size_t(n) < list.size() ? list[size_t(n)].get() : nullptr;
}

KDXPortPathTuple* KDXMatrixWidgetDWH::QueryNthProcessingPath(long n) {
  KDXVXOBackingData* bd = QueryCurrentBoxConfig();
  // Processing paths that are among the inputs are not offered twice.
  if (bd == nullptr || bd->QueryState().processingPathsAmongInputs || n < 0) return nullptr;
  auto& list = bd->QueryState().processingTuples;
  return size_t(n) < list.size() ? list[size_t(n)].get() : nullptr;
}

bool KDXMatrixWidgetDWH::IsOutputLinked(long n) {
  // The link is read from the even member, so both members give the same answer: 5 looks at 4. The
  // test of n | 1 keeps the last output of an odd count unlinked whatever its flag says, which
  // lets callers use the partner index without another check.
  KDXPortPathTuple* t = QueryNthOutputPath(n & ~1L);
  return t != nullptr && t->fLink != 0 && (n | 1) < fOutputs;
}

bool KDXMatrixWidgetDWH::IsInputLinked(long n) {
  KDXPortPathTuple* t = QueryNthInputPath(n & ~1L);
  return t != nullptr && t->fLink != 0 && (n | 1) < fInputs;
}

bool KDXMatrixWidgetDWH::QueryBit(long output, long input) {
  KDXBitVector* v = QueryNthMixerBitmap(output);
  // A vector may hold fewer bits than there are inputs. One quantum is 32 bits, so with a single
  // quantum input 32 reads as off instead of past the end.
  return v != nullptr && input >= 0 && UInt32(input) < v->GetLengthInQuanta() * 32 && v->GetBit(UInt32(input));
}

namespace {
void SetBitIn(KDXBitVector* v, long input, int state) {
  // The same limit as in QueryBit: a write outside the vector is dropped and does not lengthen it.
  if (v != nullptr && input >= 0 && UInt32(input) < v->GetLengthInQuanta() * 32) v->SetBitState(UInt32(input), state);
}
}  // namespace

// Records the corners of the area DrawMatrix repaints in a partial draw. A side without a partner
// is passed twice, so that its range shrinks to one row or column.
void KDXMatrixWidgetDWH::Remember(long o, long po, long i, long pi) {
  fChangedOutput = o;
  fChangedPartnerOutput = po;
  fChangedInput = i;
  fChangedPartnerInput = pi;
}

// Sets one crosspoint and those its links tie to it, then tells the mixer section. With outputs
// 2/3 and inputs 4/5 both linked, a click on (2,4) sets (2,4) and (3,5) when the input is marked
// as a straight pair, otherwise all four points. It answers false and changes nothing for an index
// outside the matrix or an output without a vector.
bool KDXMatrixWidgetDWH::SetCrossPointState(long output, long input, int state, int redraw) {
  if (output < 0 || output >= fOutputs || input < 0 || input >= fInputs) return false;
  KDXBitVector* v = QueryNthMixerBitmap(output);
  if (v == nullptr) return false;
  state = state != 0;
  // Flipping bit 0 gives the other member of a pair, 4 for 5 and 5 for 4. The partners are used
  // only in branches where the link test has shown that they exist.
  const long partnerOutput = output ^ 1L, partnerInput = input ^ 1L;
  // An unlinked output takes the single point even when the input is linked; the input's partner
  // stays as it was.
  if (!IsOutputLinked(output)) {
    SetBitIn(v, input, state);
    Remember(output, output, input, input);
    SetMixChannelEnable(output, input, state);
  } else if (!IsInputLinked(input)) {
    SetBitIn(v, input, state);
    SetBitIn(QueryNthMixerBitmap(partnerOutput), input, state);
    Remember(output, partnerOutput, input, input);
    // A linked output pair is addressed in the mixer section by its even member, so one call
    // stands for both bits.
    SetMixChannelEnable(output & ~1L, input, state);
  } else {
    KDXPortPathTuple* t = QueryNthInputPath(input);
    // The straight-pair mark of the input: left feeds left, right feeds right.
    if (t != nullptr && t->fMatrixMark != 0) {
      SetBitIn(v, input, state);
      SetBitIn(QueryNthMixerBitmap(partnerOutput), partnerInput, state);
      Remember(output, partnerOutput, input, partnerInput);
      // A straight pair needs two calls with their own indices, since the points between left and
      // right that were not set must not be reported as changed.
      SetMixChannelEnable(output, input, state);
      SetMixChannelEnable(partnerOutput, partnerInput, state);
    } else {
      for (long o : {output, partnerOutput})
        for (long i : {input, partnerInput}) SetBitIn(QueryNthMixerBitmap(o), i, state);
      Remember(output, partnerOutput, input, partnerInput);
      SetMixChannelEnable(output & ~1L, input & ~1L, state);
    }
  }
  // Drags pass 0 and repaint just the changed cells through DrawMatrix; ShiftLine passes 0 so that
  // its caller redraws once for the whole line.
  if (redraw) UpdateParent();
  return true;
}

void KDXMatrixWidgetDWH::SetMixChannelEnable(long output, long input, int state) {
  KDXVXOMixerSection* section = fOwner2 != nullptr ? fOwner2->QueryMixerSection() : nullptr;
  if (section != nullptr) section->SetMixChannelEnable(output, input, state);
}

// Sends the mixer section the enables of input pair p again after its link changed; the crosspoint
// bits are read, not written. A linked pair is reported through its even input alone, an unlinked
// one through both. Linked outputs are likewise reported through the even one: with inputs 4/5
// just unlinked and outputs 0/1 linked, the calls for that pair are (0,4) and (0,5).
void KDXMatrixWidgetDWH::InformChannelLink(long p, int linked) {
  p &= ~1L;
  for (long o = 0; o < fOutputs; o += 2) {
    const bool pairLinked = IsOutputLinked(o);
    if (linked) {
      SetMixChannelEnable(o, p, QueryBit(o, p));
      if (!pairLinked && o + 1 < fOutputs) SetMixChannelEnable(o + 1, p, QueryBit(o + 1, p));
    } else {
      SetMixChannelEnable(o, p, QueryBit(o, p));
      SetMixChannelEnable(o, p + 1, QueryBit(o, p + 1));
      if (!pairLinked && o + 1 < fOutputs) {
        SetMixChannelEnable(o + 1, p, QueryBit(o + 1, p));
        SetMixChannelEnable(o + 1, p + 1, QueryBit(o + 1, p + 1));
      }
    }
  }
}

// The counterpart for an output pair: every input's enable is sent again for the even output, and
// for the odd one too once the pair is separate. It goes by the argument, not by the stored link.
void KDXMatrixWidgetDWH::InformBusLink(long o, int linked) {
  o &= ~1L;
  for (long j = 0; j < fInputs; ++j) {
    SetMixChannelEnable(o, j, QueryBit(o, j));
    if (!linked && o + 1 < fOutputs) SetMixChannelEnable(o + 1, j, QueryBit(o + 1, j));
  }
}

// Keeps the first name whole and adds the second from where the two differ: "Mix L" and "Mix R"
// give "Mix L/R", "Out1" and "Out2" give "Out1/2". The comparison ends after the first shared
// space, so "Main Mix L" and "Main Mix R" give "Main Mix L/Mix R".
void KDXMatrixWidgetDWH::JoinPairNames(const KDXString& first, const KDXString& second, KDXString& joined) {
  const char* a = Text(&first);
  const char* b = Text(&second);
  const size_t la = std::strlen(a), lb = std::strlen(b);
  size_t pos = 0;
  for (;; ++pos) {
    if (pos >= la || pos >= lb) break;
    if (a[pos] != b[pos]) break;
    if (a[pos] == ' ') {
      ++pos;
      break;
    }
  }
  // One name ran out before a difference showed, as with two equal names or "Mix" and "Mix 2".
  // Nothing useful is left to append, so the first name stands alone.
  if (pos >= la || pos >= lb) {
    joined = first;
    return;
  }
  std::string s(a);
  s += "/";
  s += (b + pos);
  joined = KDXString(s.c_str());
}

// Rebuilds the mixer section's tabs from the output links and user names. With outputs 0 and 1
// linked and 2 and 3 separate, tabs 0, 1 and 2 map to outputs 0, 2 and 3. The number of tabs is
// set first, because the loop fills only tabs that exist.
void KDXMatrixWidgetDWH::RefreshMixerTabs() {
  KDXVXOMixerSection* section = fOwner2 != nullptr ? fOwner2->QueryMixerSection() : nullptr;
  if (section == nullptr) return;
  KDXRoundedAlphaTabbedBevel* tabs = section->fMixTabs;
  if (tabs != nullptr) tabs->SetNumberOfTabs(CountMixers(), 0);
  long t = 0;
  for (long o = 0; o < fOutputs; ++o, ++t) {
    KDXPortPathTuple* path = QueryNthOutputPath(o);
    if (path == nullptr) break;
    const bool pair = o % 2 == 0 && o + 1 < fOutputs && IsOutputLinked(o);
    KDXString name(Text(path->fUserName));
    if (pair) {
      KDXPortPathTuple* next = QueryNthOutputPath(o + 1);
      if (next != nullptr) JoinPairNames(*path->fUserName, *next->fUserName, name);
    }
    if (tabs != nullptr && t < tabs->QueryNumberOfTabs()) {
      tabs->SetTabMap(t, o);
      tabs->SetNthTabName(t, name, 0);
    }
    if (pair) ++o;
  }
  // The window and the section are told last, when the count, map and names agree with each other.
  if (fOwner2 != nullptr) fOwner2->MixerTabsChanged();
  section->RefreshMixerUI();
}

// ---- drawing

KDXRect KDXMatrixWidgetDWH::CellRect(long row, long column) const {
  // Row and column count from the first visible line, not from the tables. KDXRect takes top,
  // left, right, bottom, unlike QuickDraw's Rect, whose last two are bottom and right; mixing them
  // up compiles without complaint.
  KDXRect r(fGridTop + SInt32(row) * kCell, fGridLeft + SInt32(column) * kCell, 0, 0);
  r.right = std::min(r.left + kCell, fBounds.right);
  r.bottom = std::min(r.top + kCell, fBounds.bottom);
  return r;
}

void KDXMatrixWidgetDWH::DrawAssignTile(const KDXRect& cell) {
  // The inset keeps the tile off the grid lines, which run in the cell's last pixel column and
  // row. A 24-pixel cell gets a 21-pixel tile.
  const KDXRect in(cell.top + 2, cell.left + 2, cell.right - 1, cell.bottom - 1);
  // A cell cut short by the widget's edge may have no room left for a tile.
  if (in.right <= in.left || in.bottom <= in.top) return;
  RGBForeColor(&kTile);
  const Rect r = in;
  PaintRect(&r);
  RGBForeColor(&kTileLight);
  // QuickDraw lines include their end points while PaintRect stops before right and bottom, hence
  // right - 1 and bottom - 1 for the edges.
  Line(in.left, in.top, in.right - 1, in.top);
  Line(in.left, in.top, in.left, in.bottom - 1);
  RGBForeColor(&kTileDark);
  Line(in.right - 1, in.top + 1, in.right - 1, in.bottom - 1);
  Line(in.left + 1, in.bottom - 1, in.right - 1, in.bottom - 1);
  RGBForeColor(&kBlack);
}

// White at the top and left with grey at the bottom and right looks raised; pressed exchanges the
// two. The frame alone is drawn, so TrackLabel can switch it without painting the label again.
void KDXMatrixWidgetDWH::DrawPopFrame(const KDXRect& cell, bool pressed) {
  const KDXRect f(cell.top + 1, cell.left + 1, cell.right - 2, cell.bottom - 2);
  RGBForeColor(pressed ? &kTile : &kWhite);
  Line(f.left, f.top, f.right, f.top);
  Line(f.left, f.top, f.left, f.bottom);
  RGBForeColor(pressed ? &kWhite : &kTile);
  Line(f.right, f.top, f.right, f.bottom);
  Line(f.left, f.bottom, f.right, f.bottom);
  RGBForeColor(&kBlack);
}

void KDXMatrixWidgetDWH::DrawInputLinkMark(const KDXRect& r, bool linked) {
  const SInt32 h = r.bottom - r.top;
  // The shade falls by about half over the height: for 12 rows the step is 0.05, and an unlinked
  // mark runs from 1.0 at the top to 0.45 at the bottom. With 2 rows or fewer the step is 0, which
  // avoids a division by zero.
  const double step = h > 2 ? 0.5 / double(h - 2) : 0.0;
  if (linked) {
    double level = 0.9;
    // Linked runs the gradient from the bottom upwards, the reverse of unlinked, so the mark looks
    // pushed in.
    for (SInt32 v = r.bottom - 1; v >= r.top; --v, level -= step) {
      const RGBColor c = Grey(level);
      RGBForeColor(&c);
      Line(r.left, v, r.right - 1, v);
    }
    RGBForeColor(&kLinkedEdge);
    Line(r.right - 1, r.top, r.right - 1, r.bottom - 1);
  } else {
    double level = 1.0;
    for (SInt32 v = r.top; v < r.bottom; ++v, level -= step) {
      const RGBColor c = Grey(level);
      RGBForeColor(&c);
      Line(r.left, v, r.right - 1, v);
    }
    RGBForeColor(&kWhite);
    Line(r.left, r.top, r.left, r.bottom - 1);
  }
  RGBForeColor(&kBlack);
}

// The input mark turned on its side: the shade changes from column to column, and a linked mark
// starts light at the right edge.
void KDXMatrixWidgetDWH::DrawOutputLinkMark(const KDXRect& r, bool linked) {
  const SInt32 w = r.right - r.left;
  const double step = w > 2 ? 0.5 / double(w - 2) : 0.0;
  if (linked) {
    double level = 0.9;
    for (SInt32 h = r.right - 1; h >= r.left; --h, level -= step) {
      const RGBColor c = Grey(level);
      RGBForeColor(&c);
      Line(h, r.top, h, r.bottom - 1);
    }
    RGBForeColor(&kLinkedEdge);
    Line(r.left, r.bottom - 1, r.right - 1, r.bottom - 1);
  } else {
    double level = 1.0;
    for (SInt32 h = r.left; h < r.right; ++h, level -= step) {
      const RGBColor c = Grey(level);
      RGBForeColor(&c);
      Line(h, r.top, h, r.bottom - 1);
    }
    RGBForeColor(&kWhite);
    Line(r.left, r.top, r.right - 1, r.top);
  }
  RGBForeColor(&kBlack);
}

KDXRect KDXMatrixWidgetDWH::InputLinkMarkRect(long pair) const {
  // The pair is a table index and may begin left of the view. With column 5 first, pair 4 starts
  // one cell before the grid; clamping the left edge leaves the half above column 5. TrackLinkBand
  // uses the same rectangle for its hit area.
  const SInt32 left = fGridLeft + SInt32(pair - FirstColumn()) * kCell;
  KDXRect r(fBounds.top, std::max(left, fGridLeft), std::min(left + 2 * kCell, fBounds.right), fBounds.top + kLinkBand);
  return r;
}

KDXRect KDXMatrixWidgetDWH::OutputLinkMarkRect(long pair) const {
  // As for the inputs, a pair whose even row has scrolled off keeps the half that is still
  // visible.
  const SInt32 top = fGridTop + SInt32(pair - FirstRow()) * kCell;
  KDXRect r(std::max(top, fGridTop), fBounds.left, fBounds.left + kLinkBand, std::min(top + 2 * kCell, fBounds.bottom));
  return r;
}

void KDXMatrixWidgetDWH::DrawLabelInto(const KDXRect& cell, KDXPortPathTuple* path, bool turned) {
  const SInt32 w = cell.right - cell.left, h = cell.bottom - cell.top;
  if (w <= 0 || h <= 0 || path == nullptr) return;
  // The type indexes the colour table, so a value outside it falls back to entry 0.
  const SInt32 type = path->fAudioPathType >= 0 && path->fAudioPathType < kKDXPathTypes ? path->fAudioPathType : 0;
  char boxName[16];
  // The identifier counts from 0 and is shown from 1. The prefix, the longest int with its sign
  // and the terminator need exactly 16 bytes.
  std::snprintf(boxName, sizeof boxName, "VXO#%d", int(path->fIdentifier) + 1);
  auto paint = [&](const KDXRect& r) {
    RGBForeColor(&gPathTypeColors[type]);
    const Rect rr = r;
    PaintRect(&rr);
    RGBForeColor(&kBlack);
    // The font is chosen inside the lambda because QuickDraw keeps it per port, and a turned label
    // is painted into the offscreen's port.
    fLabelFont->SetCurrent();
    SInt32 base = r.top + 4 + fLabelFont->GetBaseline();
    // Both lines stay inside the 24-pixel cell: a font taller than the
    // 9-point one the layout counts on moves them up to the frame.
    const SInt32 second = std::min(base + fLabelFont->GetBaselineskip(), r.bottom - 1 - fLabelFont->GetDepth());
    // The first line is placed from the second. In a cell 23 pixels high with baseline and height
    // 8, skip 11 and depth 2, the first line wants 12 and the second 23; the second is held at 20,
    // which moves the first to 10. The next step stops it from rising above the frame.
    base = std::min(base, second - fLabelFont->GetHeight() - fLabelFont->GetDepth());
    base = std::max(base, r.top + 1 + fLabelFont->GetHeight());
    DrawCString(boxName, r.left + 4, base);
    const SInt32 after = r.left + 4 + StringWidthOf(boxName) + 5;
    DrawCString(Text(path->fHardwareName), after, base);
    DrawCString(Text(path->fUserName), r.left + 4, second);
  };
  if (!turned) {
    paint(cell);
    return;
  }
  // Drawn level into the buffer, then copied turned a quarter to the left
  // so that the names read from bottom to top.
  const KDXRect flat(0, 0, h, w);
  // The buffer is kept from label to label and made anew only when the size differs, so a run of
  // equal columns shares one.
  if (fLabelBuffer != nullptr && !(fLabelBufferBounds == flat)) {
    delete fLabelBuffer;  // a cell of another size (the last, narrower column)
    fLabelBuffer = nullptr;
  }
  if (fLabelBuffer == nullptr) {
    fLabelBuffer = new (std::nothrow) KDXFastOffscreen(flat, flat, 32);
    fLabelBufferBounds = flat;
  }
  // Without memory for the buffer the label is left out and the rest of the drawing goes on.
  if (fLabelBuffer == nullptr) return;
  // The pixels pass through memory because GetCPixel and SetCPixel work on the current port:
  // reading needs the buffer focused, writing needs the window's port back.
  std::vector<RGBColor> pixels(size_t(w) * size_t(h));
  fLabelBuffer->Focus();
  paint(flat);
  for (SInt32 y = 0; y < w; ++y)
    for (SInt32 x = 0; x < h; ++x) GetCPixel(SInt16(x), SInt16(y), &pixels[size_t(y) * size_t(h) + size_t(x)]);
  fLabelBuffer->Unfocus();
  // Buffer point (x, y) goes to column left + y and row bottom - 1 - x. The start of the text, x =
  // 0, lands at the bottom, and the upper text line becomes the left one.
  for (SInt32 y = 0; y < w; ++y)
    for (SInt32 x = 0; x < h; ++x)
      SetCPixel(SInt16(cell.left + y), SInt16(cell.bottom - 1 - x), &pixels[size_t(y) * size_t(h) + size_t(x)]);
}

// Measures in the current font, so the label font must have been made current first.
SInt32 KDXMatrixWidgetDWH::StringWidthOf(const char* s) { return TextWidth(s, 0, SInt16(std::strlen(s))); }

void KDXMatrixWidgetDWH::DrawColumnLabels() {
  const long first = FirstColumn(), columns = VisibleColumns();
  RGBForeColor(&kBlack);
  Line(fGridLeft, fBounds.top + kLinkBand, fBounds.right - 1, fBounds.top + kLinkBand);
  for (long p = 0; p < columns; ++p) {
    const long i = first + p;
    KDXPortPathTuple* path = QueryNthInputPath(i);
    KDXRect cell(fBounds.top + kLinkBand + 1, fGridLeft + SInt32(p) * kCell, 0, fGridTop);
    // One pixel is left free at the right for the divider drawn further down.
    cell.right = std::min(cell.left + kCell - 1, fBounds.right - 1);
    if (path != nullptr) {
      DrawLabelInto(cell, path, true);
      DrawPopFrame(cell, false);
      // One mark covers a pair, so it is drawn at the even column. The first visible column draws
      // it too, since an odd one there has its even partner scrolled off.
      if (i % 2 == 0 || p == 0) DrawInputLinkMark(InputLinkMarkRect(i & ~1L), IsInputLinked(i));
    }
    const SInt32 x = fGridLeft + SInt32(p + 1) * kCell - 1;
    if (x < fBounds.right) {
      // Between the two inputs of a linked pair the divider starts at the grid, so that their
      // labels stand together.
      const bool firstOfPair = i % 2 == 0 && IsInputLinked(i);
      RGBForeColor(&kBlack);
      Line(x, firstOfPair ? fGridTop : fBounds.top + kLinkBand, x, fBounds.bottom - 1);
    }
  }
  Line(fGridLeft, fGridTop, fBounds.right - 1, fGridTop);
}

void KDXMatrixWidgetDWH::DrawRowLabels() {
  const long first = FirstRow(), rows = VisibleRows();
  RGBForeColor(&kBlack);
  Line(fBounds.left + kLinkBand, fGridTop, fBounds.left + kLinkBand, fBounds.bottom - 1);
  for (long r = 0; r < rows; ++r) {
    const long o = first + r;
    KDXPortPathTuple* path = QueryNthOutputPath(o);
    // Rows end at the first missing output, whereas the column pass goes on and still draws
    // dividers for columns without an input.
    if (path == nullptr) break;
    KDXRect cell(fGridTop + SInt32(r) * kCell, fBounds.left + kLinkBand + 1, fGridLeft, 0);
    cell.bottom = std::min(cell.top + kCell - 1, fBounds.bottom - 1);
    DrawLabelInto(cell, path, false);
    DrawPopFrame(cell, false);
    if (o % 2 == 0 || r == 0) DrawOutputLinkMark(OutputLinkMarkRect(o & ~1L), IsOutputLinked(o));
    const SInt32 y = fGridTop + SInt32(r + 1) * kCell - 1;
    if (y < fBounds.bottom) {
      const bool firstOfPair = o % 2 == 0 && IsOutputLinked(o);
      RGBForeColor(&kBlack);
      Line(fBounds.left + kLinkBand, y, firstOfPair ? fGridLeft : fBounds.right - 1, y);
      if (firstOfPair) Line(fGridLeft, y, fBounds.right - 1, y);
    }
  }
}

// Takes table indices and ignores points scrolled out of view, so callers can pass both partners
// of a link without checking.
void KDXMatrixWidgetDWH::DrawCell(long output, long input) {
  const long row = output - FirstRow(), column = input - FirstColumn();
  if (row < 0 || row >= VisibleRows() || column < 0 || column >= VisibleColumns()) return;
  const KDXRect cell = CellRect(row, column);
  const Rect inner = KDXRect(cell.top, cell.left, cell.right - 1, cell.bottom - 1);
  // Whitening first is what removes a tile when a point is switched off. The inner rectangle
  // spares the grid lines in the last pixel column and row.
  RGBForeColor(&kWhite);
  PaintRect(&inner);
  RGBForeColor(&kBlack);
  if (QueryNthInputPath(input) != nullptr && QueryBit(output, input)) DrawAssignTile(cell);
}

// Paints tiles and erases nothing; it relies on Draw having whitened the grid just before.
void KDXMatrixWidgetDWH::DrawCrossPoints() {
  const long firstRow = FirstRow(), firstColumn = FirstColumn();
  for (long r = 0; r < VisibleRows(); ++r) {
    const long o = firstRow + r;
    if (QueryNthOutputPath(o) == nullptr) break;
    for (long c = 0; c < VisibleColumns(); ++c) {
      const long i = firstColumn + c;
      if (QueryNthInputPath(i) != nullptr && QueryBit(o, i)) DrawAssignTile(CellRect(r, c));
    }
  }
}

void KDXMatrixWidgetDWH::Draw() {
  // Nothing is drawn until the horizontal bar is attached, since the bar fixes the grid's left
  // edge.
  if (!fVisible || fOwner == nullptr || fOwner->IsFrozen() || fHScroll == nullptr) return;
  // Made at the first draw and then kept. If the allocation fails, this draw is given up and the
  // next one tries again.
  if (fLabelFont == nullptr) {
    fLabelFont = new (std::nothrow) KDXFont(gStandardGUIFontName, 9);
    KDXAssertText(fLabelFont != nullptr, "fCustomFont != NULL", "Copying current font");
    if (fLabelFont == nullptr) return;
    if (gIsJapaneseScript) fLabelFont->SetLeading(2);
  }
  fLabelFont->SetCurrent();
  // The grid is whitened before anything else; labels, lines and tiles go on top, and the frames
  // come last so that nothing covers them.
  const Rect grid = KDXRect(fGridTop, fGridLeft, fBounds.right, fBounds.bottom);
  RGBForeColor(&kWhite);
  PaintRect(&grid);
  RGBForeColor(&kBlack);
  if (!fSkipColumnLabels) DrawColumnLabels();
  if (!fSkipRowLabels) DrawRowLabels();
  // Grid lines of the cells (the label passes draw them across their bands).
  for (long c = 1; c <= VisibleColumns(); ++c) {
    const SInt32 x = fGridLeft + SInt32(c) * kCell - 1;
    if (x < fBounds.right) Line(x, fGridTop, x, fBounds.bottom - 1);
  }
  long rowsShown = 0;
  for (long r = 0; r < VisibleRows() && QueryNthOutputPath(FirstRow() + r) != nullptr; ++r) {
    ++rowsShown;
    const SInt32 y = fGridTop + SInt32(r + 1) * kCell - 1;
    if (y < fBounds.bottom) Line(fGridLeft, y, fBounds.right - 1, y);
  }
  DrawCrossPoints();
  RGBForeColor(&kBlack);
  const Rect frameGrid = KDXRect(fGridTop, fGridLeft, fBounds.right, fBounds.bottom);
  FrameRect(&frameGrid);
  const Rect frameColumns = KDXRect(fBounds.top, fGridLeft, fBounds.right, fGridTop + 1);
  FrameRect(&frameColumns);
  const Rect frameRows = KDXRect(fGridTop, fBounds.left, fGridLeft + 1, fBounds.bottom);
  FrameRect(&frameRows);
  // With fewer outputs than rows the strip below the last one goes to the owner: 4 outputs in room
  // for 8 rows hand over the lower half, label band included.
  const SInt32 lastRowBottom = fGridTop + SInt32(rowsShown) * kCell;
  if (lastRowBottom < fBounds.bottom) fOwner->NeutralizeBackground(KDXRect(lastRowBottom, fBounds.left, fBounds.right, fBounds.bottom));
}

void KDXMatrixWidgetDWH::DrawMatrix(long, long, int partial) {
  if (fOwner == nullptr || fOwner->IsFrozen() || fHScroll == nullptr) return;
  FocusParent();
  // Repaints the rectangle between the points kept by Remember, so SetCrossPointState has to come
  // first; the two index arguments are ignored. For a straight pair that is all four cells, two of
  // them unchanged. Just this area is flushed.
  if (partial) {
    const long o1 = std::min(fChangedOutput, fChangedPartnerOutput), o2 = std::max(fChangedOutput, fChangedPartnerOutput);
    const long i1 = std::min(fChangedInput, fChangedPartnerInput), i2 = std::max(fChangedInput, fChangedPartnerInput);
    for (long o = o1; o <= o2; ++o)
      for (long i = i1; i <= i2; ++i) DrawCell(o, i);
    const KDXRect a = CellRect(o1 - FirstRow(), i1 - FirstColumn());
    const KDXRect b = CellRect(o2 - FirstRow(), i2 - FirstColumn());
    fLastPartial = KDXRect(a.top, a.left, b.right, b.bottom);
    UnfocusParent();
    FlushParentBounds(fLastPartial);
    return;
  }
  for (long r = 0; r < VisibleRows(); ++r)
    for (long c = 0; c < VisibleColumns(); ++c) DrawCell(FirstRow() + r, FirstColumn() + c);
  UnfocusParent();
  FlushParent();
}

// ---- clicks

void KDXMatrixWidgetDWH::CommandDrag(const KDXPoint& click) {
  // Positions at the click stay the origin for the whole drag. Each move is measured from there,
  // so the remainders of the division do not add up: with 24-pixel cells, 30 pixels to the left
  // scroll one column on. HitTest has made sure that the horizontal bar exists.
  const double h0 = fHScroll->QueryIntValue(), v0 = fVScroll != nullptr ? fVScroll->QueryIntValue() : 0;
  KDXPoint last = click;
  while (StillDown()) {
    GiveApplicationTime();
    KDXPoint mouse;
    KDXGetMouse(mouse);
    if (mouse.h == last.h && mouse.v == last.v) continue;
    last = mouse;
    // No notification is asked for, so the single UpdateParent below redraws once for both axes.
    SetScroll(fHScroll, h0 + (click.h - mouse.h) / kCell, 0);
    SetScroll(fVScroll, v0 + (click.v - mouse.v) / kCell, 0);
    UpdateParent();
  }
}

// Follows the mouse on a link mark and changes the link on release. The pair must be the even
// index, which HitTest provides by masking bit 0.
void KDXMatrixWidgetDWH::TrackLinkBand(bool inputs, long pair) {
  const KDXRect mark = inputs ? InputLinkMarkRect(pair) : OutputLinkMarkRect(pair);
  const bool old = inputs ? IsInputLinked(pair) : IsOutputLinked(pair);
  bool inside = true, shown = !old;
  auto show = [&](bool state) {
    FocusParent();
    if (inputs)
      DrawInputLinkMark(mark, state);
    else
      DrawOutputLinkMark(mark, state);
    UnfocusParent();
    FlushParentBounds(mark);
  };
  show(shown);
  while (StillDown()) {
    GiveApplicationTime();
    KDXPoint mouse;
    KDXGetMouse(mouse);
    inside = mouse.h >= mark.left && mouse.h < mark.right && mouse.v >= mark.top && mouse.v < mark.bottom;
    // Outside the mark the old state is shown again, so leaving it before release cancels with
    // nothing left to restore.
    const bool want = inside ? !old : old;
    if (want != shown) show(shown = want);
  }
  if (!inside) return;
  const SInt32 flag = old ? 0 : 1;
  // Both members get the flag although the link tests read the even one. The second path may be
  // missing when the count is odd.
  for (long n : {pair, pair + 1}) {
    KDXPortPathTuple* t = inputs ? QueryNthInputPath(n) : QueryNthOutputPath(n);
    if (t != nullptr) t->fLink = flag;
  }
  // The flags have to be stored by now: the tab refresh below counts and pairs the mixers from
  // them.
  if (inputs)
    InformChannelLink(pair, flag);
  else
    InformBusLink(pair, flag);
  UpdateParent();
  RefreshMixerTabs();
}

void KDXMatrixWidgetDWH::TrackLabel(bool inputs, long position) {
  // The position counts from the view's edge, and the rectangle matches the one the label passes
  // use, so the pressed frame falls exactly on the drawn one.
  const KDXRect cell = inputs ? KDXRect(fBounds.top + kLinkBand + 1, fGridLeft + SInt32(position) * kCell,
                                        fGridLeft + SInt32(position + 1) * kCell - 1, fGridTop)
                              : KDXRect(fGridTop + SInt32(position) * kCell, fBounds.left + kLinkBand + 1, fGridLeft,
                                        fGridTop + SInt32(position + 1) * kCell - 1);
  bool inside = true, shown = false;
  auto show = [&](bool pressed) {
    FocusParent();
    DrawPopFrame(cell, pressed);
    UnfocusParent();
    FlushParentBounds(cell);
  };
  show(shown = true);
  while (StillDown()) {
    GiveApplicationTime();
    KDXPoint mouse;
    KDXGetMouse(mouse);
    inside = mouse.h >= cell.left && mouse.h < cell.right && mouse.v >= cell.top && mouse.v < cell.bottom;
    if (inside != shown) show(shown = inside);
  }
  // The frame is raised again before the dialog opens; otherwise the label would stay pressed
  // behind it.
  if (shown) show(false);
  if (!inside) return;
  if (inputs)
    HandleInputBusTileClick(FirstColumn() + position);
  else
    HandleMixBusTileClick(FirstRow() + position);
}

void KDXMatrixWidgetDWH::ShiftLine(long output, long input, int state) {
  const long dr = output - fLastRow, dc = input - fLastColumn;
  // One step per line along the longer side leaves no gaps. From (0,0) to (2,4) there are 4 steps,
  // giving (0,0), (1,1), (1,2), (2,3) and (2,4).
  const long steps = std::max(std::labs(dr), std::labs(dc));
  for (long s = 0; s <= steps; ++s) {
    // With both ends on one point there are no steps, and the fraction must not divide by zero.
    const double f = steps == 0 ? 0.0 : double(s) / double(steps);
    const long o = fLastRow + long(std::lround(double(dr) * f));
    const long i = fLastColumn + long(std::lround(double(dc) * f));
    SetCrossPointState(o, i, state, 0);
  }
}

void KDXMatrixWidgetDWH::TrackPaint(const KDXPoint& p) {
  long row = (p.v - fGridTop) / kCell, column = (p.h - fGridLeft) / kCell;
  long o = FirstRow() + row, i = FirstColumn() + column;
  // The first cell decides for the whole drag: starting on a set point clears, starting on an
  // empty one sets. Cells crossed later take this state and are not toggled one by one.
  const int state = QueryBit(o, i) ? 0 : 1;
  // A shift click draws a line from the last point painted. A negative row means there is none
  // yet, and a click on that same point is treated as a plain one.
  if (KDXIsShiftKeyDown() && fLastRow >= 0 && !(fLastRow == o && fLastColumn == i)) {
    ShiftLine(o, i, state);
    fLastRow = o;
    fLastColumn = i;
    UpdateParent();
    RefreshMixerTabs();
    return;
  }
  SetCrossPointState(o, i, state, 0);
  DrawMatrix(o, i, 1);
  while (StillDown()) {
    GiveApplicationTime();
    KDXPoint mouse;
    KDXGetMouse(mouse);
    long no = o, ni = i;
    // Beyond an edge the drag moves one cell and scrolls one line on each pass of the loop, even
    // with the mouse at rest. The horizontal edges are tested first, so at a corner the columns go
    // first.
    if (mouse.h >= fBounds.right) {
      ni = i + 1;
      ScrollRightHelper();
    } else if (mouse.h < fGridLeft) {
      ni = i - 1;
      ScrollLeftHelper();
    } else if (mouse.v >= fBounds.bottom) {
      no = o + 1;
      ScrollDownHelper();
    } else if (mouse.v < fGridTop) {
      no = o - 1;
      ScrollUpHelper();
    } else {
      no = FirstRow() + (mouse.v - fGridTop) / kCell;
      ni = FirstColumn() + (mouse.h - fGridLeft) / kCell;
    }
    // Still on the same cell: skipping it keeps a resting mouse from repainting and informing the
    // mixer section over and over.
    if (no == o && ni == i) continue;
    // Past the last or before the first line the drag keeps its old cell, so o and i stay within
    // the matrix.
    if (no < 0 || no >= fOutputs || ni < 0 || ni >= fInputs) continue;
    o = no;
    i = ni;
    SetCrossPointState(o, i, state, 0);
    DrawMatrix(o, i, 1);
  }
  // The end of the drag, not its start, is where the next shift click's line begins.
  fLastRow = o;
  fLastColumn = i;
  RefreshMixerTabs();
}

bool KDXMatrixWidgetDWH::HitTest(TWind*, const KDXPoint& p) {
  if (!fVisible || !(p.h > fBounds.left && p.h < fBounds.right && p.v > fBounds.top && p.v < fBounds.bottom))
    return false;
  // The early return lies before this call, so Touch and Release stay paired on every path.
  Touch();
  // The bar is tested here because CommandDrag uses it without a check of its own.
  if (KDXIsCommandKeyDown() && fHScroll != nullptr) {
    CommandDrag(p);
  } else if (p.v < fGridTop && p.h >= fGridLeft) {
    const long position = (p.h - fGridLeft) / kCell;
    if (p.v < fBounds.top + kLinkBand) {
      // The click is tested against the real count before masking, so empty columns do nothing.
      // Masking makes either half of a mark act on the whole pair.
      const long i = FirstColumn() + position;
      if (i < fInputs) TrackLinkBand(true, i & ~1L);
    } else if (FirstColumn() + position < fInputs) {
      TrackLabel(true, position);
    }
  } else if (p.h < fGridLeft && p.v >= fGridTop) {
    const long position = (p.v - fGridTop) / kCell;
    if (p.h < fBounds.left + kLinkBand) {
      const long o = FirstRow() + position;
      if (o < fOutputs) TrackLinkBand(false, o & ~1L);
    } else if (FirstRow() + position < fOutputs) {
      TrackLabel(false, position);
    }
  } else if (p.v >= fGridTop && p.h >= fGridLeft) {
    // What remains is the grid; a click in the corner between the two label bands matches no
    // branch and is consumed without effect.
    TrackPaint(p);
  }
  Release();
  return true;
}

void KDXMatrixWidgetDWH::HandleMixBusTileClick(long index) {
  // Also keeps the division and remainder below from a zero divisor.
  if (fOutputs <= 0) return;
  // One properties window is shared by input and output labels: an open one is reused and pointed
  // at this matrix before it gets its target.
  KDXVXOChannelProps* dialog = KDXVXOChannelProps::FindVXOChannelPropsWindow();
  if (dialog == nullptr) dialog = new (std::nothrow) KDXVXOChannelProps(this);
  if (dialog == nullptr) return;
  dialog->SetMatrix(this);
  dialog->Show();
  // The 1 stands for an output; the input handler passes 0. For an index below fOutputs the
  // quotient is 0 and the remainder is the index itself.
  dialog->SetTarget(index / fOutputs, 1, index % fOutputs);
}

void KDXMatrixWidgetDWH::HandleInputBusTileClick(long index) {
  if (fInputs <= 0) return;
  KDXVXOChannelProps* dialog = KDXVXOChannelProps::FindVXOChannelPropsWindow();
  if (dialog == nullptr) dialog = new (std::nothrow) KDXVXOChannelProps(this);
  if (dialog == nullptr) return;
  dialog->SetMatrix(this);
  dialog->Show();
  dialog->SetTarget(index / fInputs, 0, index % fInputs);
}

// ---- the preset payload

long KDXMatrixWidgetDWH::ComputeMatrixConfigBlockLength() {
  KDXVXOBackingData* bd = QueryCurrentBoxConfig();
  // Without a box the length is 0 and the writer below answers p unchanged, so the two agree on an
  // empty payload.
  return bd != nullptr ? KDXComputeMatrixConfigBlockLength(bd->QueryState()) : 0;
}

long KDXMatrixWidgetDWH::ComputeMatrixFactoryConfigBlockLength() {
  KDXVXOBackingData* bd = QueryCurrentBoxConfig();
  // Measured apart from the current form, because hardware names and user names differ in length;
  // a buffer must be sized by the function that matches its writer.
  return bd != nullptr ? KDXComputeMatrixFactoryConfigBlockLength(bd->QueryState()) : 0;
}

UInt8* KDXMatrixWidgetDWH::WriteMatrixConfigBlockToMemory(UInt8* p) {
  KDXVXOBackingData* bd = QueryCurrentBoxConfig();
  return bd != nullptr ? KDXWriteMatrixConfigBlockToMemory(bd->QueryState(), p) : p;
}

UInt8* KDXMatrixWidgetDWH::WriteMatrixFactoryConfigBlockToMemory(UInt8* p) {
  KDXVXOBackingData* bd = QueryCurrentBoxConfig();
  return bd != nullptr ? KDXWriteMatrixFactoryConfigBlockToMemory(bd->QueryState(), p) : p;
}

// Null means either no box or a malformed payload. The call changes the data and the cached counts
// only; it neither redraws nor informs the mixer section, so that is left to the caller.
const UInt8* KDXMatrixWidgetDWH::ReadMatrixConfigBlockFromMemory(const UInt8* p, size_t length) {
  KDXVXOBackingData* bd = QueryCurrentBoxConfig();
  if (bd == nullptr) return nullptr;
  const UInt8* end = KDXReadMatrixConfigBlockFromMemory(bd->QueryState(), p, length);
  TakeCounts();
  return end;
}
