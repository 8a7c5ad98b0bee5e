// How the graph editor paints itself; the geometry it leaves is what hit
// testing reads (VXOPlugInGraphWidget.cpp).
#include <algorithm>
#include <cmath>
#include <new>

#include "framework/KDXColor.h"
#include "framework/KDXLocalize.h"
#include "framework/LineState.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXOPlugInNode.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "mixer/KDXMixerPluginUI.h"
#include "platform/carbon/QuickDraw.h"
#include "pluginui/VXOPlugInGraphWidget.h"
#include "widgets/KDXRoundedTrackedButton.h"
#include "widgets/KDXWidgetHost.h"

namespace {

constexpr RGBColor kTile{0xC000, 0xC000, 0xC000};
constexpr RGBColor kSelectedTile{0x8100, 0x8B00, 0xC200};
constexpr RGBColor kGreen{0, 0xFFFF, 0};
constexpr RGBColor kLabel{0, 0x4000, 0};
constexpr RGBColor kGrey{0x8000, 0x8000, 0x8000};
constexpr RGBColor kTriangle{0x4000, 0x4000, 0x4000};
constexpr RGBColor kBlack{0, 0, 0};
constexpr RGBColor kInspected{0xB700, 0xFF00, 0x9000};
constexpr RGBColor kTitle{0x4000, 0x4000, 0x4000};
constexpr RGBColor kRed{0xFFFF, 0, 0};

void Fore(const RGBColor& c) { RGBForeColor(&c); }

// The copy converts to a QuickDraw Rect, whose address PaintRect needs.
void Paint(const KDXRect& r) {
  const Rect q = r;
  PaintRect(&q);
}

void Frame(const KDXRect& r) {
  const Rect q = r;
  FrameRect(&q);
}

// QuickDraw coordinates are 16 bits wide, so positions must lie within -32768 to 32767. The end
// pixel is drawn too.
void Line(SInt32 h1, SInt32 v1, SInt32 h2, SInt32 v2) {
  MoveTo(SInt16(h1), SInt16(v1));
  LineTo(SInt16(h2), SInt16(v2));
}

// v is the baseline, not the top of the text. The caller must have made the wanted font current
// and set the colour.
void Text(const KDXString& s, SInt32 h, SInt32 v) {
  MoveTo(SInt16(h), SInt16(v));
  s.Draw();
}

// Built and localized once, on the first call. The order must match the loads array in
// DrawDSPStatus, which shares its index.
const std::vector<KDXString>& MeterNames() {
  static const std::vector<KDXString> names = [] {
    std::vector<KDXString> n;
    for (const char* text : {"Code Mem", "Int Mem 1", "Int Mem 2", "Ext Mem 1", "Ext Mem 2"}) {
      KDXString s(text);
      KDXLocalizeString(s);
      n.push_back(s);
    }
    return n;
  }();
  return names;
}

// A triangle of five vertical lines: at h + dir x k from v - 4 + k to
// v + 4 - k, then its slanted outline from (h, v - 4) over (h + 4 x dir, v).
void Triangle(SInt32 h, SInt32 v, SInt32 dir, const RGBColor& fill, const RGBColor& outline) {
  Fore(fill);
  for (SInt32 k = 0; k <= 4; ++k) Line(h + dir * k, v - 4 + k, h + dir * k, v + 4 - k);
  Fore(outline);
  MoveTo(SInt16(h), SInt16(v - 4));
  LineTo(SInt16(h + 4 * dir), SInt16(v));
  LineTo(SInt16(h), SInt16(v + 4));
}

}  // namespace

// A bar 100 wide at load 0.375 gives 37. The limit is the room left in the widget, not the bar, so
// a load of 1.5 gives 150 if there is space. Clamping happens before the conversion to an integer,
// which could not hold a huge value, and the upper limit is kept at 0 or more because std::clamp
// needs its bounds in order.
SInt32 VXOPlugInGraphWidget::LoadWidth(SInt32 barWidth, double load, SInt32 widgetWidth) {
  if (!(load == load)) return 0;  // NaN
  const double w = std::trunc(double(barWidth) * load);
  return SInt32(std::clamp(w, 0.0, double(std::max<SInt32>(0, widgetWidth))));
}

// The order of the steps is the stacking order: background, nodes, the two side areas, then
// connections on top. A graph that does not allow its UI still shows the side areas, but neither
// nodes nor connections. The clip region and the focus taken at the start are given back at the
// end, so a return added in between would have to restore both.
void VXOPlugInGraphWidget::Draw() {
  if (fOwner == nullptr || !fVisible || fOwner->IsFrozen()) return;
  FocusParent();
  RgnHandle saved = NewRgn();
  GetClip(saved);
  const Rect clip = fBounds;
  ClipRect(&clip);
  EnsureFont();
  if (fCustomFont != nullptr) fCustomFont->SetCurrent();
  fOwner->QueryNeutralColor(fNeutral);
  // The editor's background is a tenth of the host's neutral colour: 0xC000 (49152) becomes 4915.
  auto tenth = [](UInt16 c) { return UInt16(std::min(65535.0, c * 0.1)); };
  fBackground = RGBColor{tenth(fNeutral.red), tenth(fNeutral.green), tenth(fNeutral.blue)};
  DrawBackground();
  DrawFrame();
  const bool allow = fGraph != nullptr && fGraph->AllowUI();
  if (allow) DrawNodes();
  DrawInputArea(-1, -1);
  DrawOutputArea(-1, -1);
  if (allow) DrawConnections();
  const bool bars = fShowResources && fGraph != nullptr;
  if (bars) DrawDSPStatus();
  // Separate from the large title in DrawBackground: this small mark depends on the password, so
  // it also appears when the graph may be shown.
  if (fGraph != nullptr && fGraph->HasPassword()) {
    KDXString locked("Locked");
    KDXLocalizeString(locked);
    if (fCustomFont != nullptr) fCustomFont->SetCurrent();
    if (bars) Fore(kBlack);
    const SInt32 b = fCustomFont ? fCustomFont->GetBaseline() : 10;
    Text(locked, fBounds.right - locked.Measure() - 4, fBounds.top + b + 4);
  }
  SetClip(saved);
  DisposeRgn(saved);
  UnfocusParent();
}

void VXOPlugInGraphWidget::DrawBackground() {
  // The areas are computed even without a graph, because other code reads this geometry.
  ComputeAreas();
  Fore(fBackground);
  Paint(fBounds);
  if (fGraph == nullptr) return;
  const char* name = nullptr;
  if (!fGraph->AllowUI())
    name = "Locked";
  else if (VXOPlugInProcessingHost* host = fGraph->QueryPlugInProcessingHost())
    name = host->QueryGraphName();
  if (name == nullptr || name[0] == '\0') return;
  KDXString title(name);
  KDXLocalizeString(title);
  // Created on first need and kept for later draws. If the allocation fails, the title is left out
  // and the rest is still drawn.
  if (fTitleFont == nullptr) fTitleFont = new (std::nothrow) KDXFont("LucidiaGrande", 100, KDXFont::kBold);
  if (fTitleFont == nullptr) return;
  fTitleFont->SetCurrent();
  fTitleFont->ComputeParameters();
  Fore(kTitle);
  const KDXPoint c = fBounds.GeometricCenter();
  Text(title, c.h - title.Measure() / 2, c.v + fTitleFont->GetHeight() / 2);
  // The title font is current by now, so the editor's font is put back for the text that follows.
  if (fCustomFont != nullptr) fCustomFont->SetCurrent();
}

void VXOPlugInGraphWidget::DrawFrame() {
  Fore(kGrey);
  Frame(fBounds);
}

// Nodes are painted in graph order, so a later one covers an earlier one where they overlap. A
// node being dragged is left out here, and DrawConnections leaves out its lines as well.
void VXOPlugInGraphWidget::DrawNodes() {
  for (int32_t k = 0; fGraph != nullptr && k < fGraph->QueryNumberOfNodes(); ++k) {
    VXOPlugInNode* node = fGraph->QueryNthNode(k);
    VXONodeGraphViewAttribute* a = GetNodeAttribute(node);
    if (a != nullptr && !a->fDragging) DrawNode(node);
  }
}

// The fill goes first, since the frame lies inside the same rectangle and would be covered by it.
void VXOPlugInGraphWidget::DrawNodeTile(const KDXRect& r, const RGBColor& colour) {
  Fore(colour);
  Paint(r);
  KDXForeTint(0.9, colour);
  Frame(r);
}

void VXOPlugInGraphWidget::DrawNode(VXOPlugInNode* node) {
  VXONodeGraphViewAttribute* a = GetNodeAttribute(node);
  VXOPlugIn* plugin = node ? node->QueryPlugin() : nullptr;
  if (a == nullptr || plugin == nullptr) return;
  EnsureFont();
  if (fCustomFont == nullptr) return;
  // Layout comes before any read of the rectangle or the port rows, as it refreshes both for the
  // current font and plug-in.
  LayoutNode(node, a);
  const SInt32 b = fCustomFont->GetBaseline(), s = fCustomFont->GetBaselineskip();
  const KDXRect rect = a->QueryRect();
  // The stored pointer is checked for validity before it is compared, and a node counts as
  // inspected only if its UI is the shared inspector's current one.
  const bool inspected =
      a->fInspectorUI != nullptr && VXOPlugInUI::IsValidObject(a->fInspectorUI) &&
      a->fInspectorUI == QueryCurrentSharedInspectorUI();
  KDXRect tile = rect;
  // Leaves room for the coloured header drawn below. With a line skip of 12 and a top of 100 the
  // tile starts at 115 and the header covers 100 up to 116, so the two share one row as their
  // border.
  if (inspected) tile.top += s + 3;
  DrawNodeTile(tile, a->fSelected ? kSelectedTile : kTile);

  RgnHandle saved = NewRgn();
  GetClip(saved);
  // Only the name is clipped to the node, so a long one is cut at both sides because it is
  // centred. Intersecting with the widget's bounds keeps a node that sticks out from drawing
  // beyond them.
  const Rect nodeClip = rect & fBounds;
  ClipRect(&nodeClip);
  char name[65] = {};
  plugin->QueryPlugInName(name, 64);
  name[64] = '\0';
  const KDXString title(name);
  // Bold is the normal style and italic marks a bypassed plug-in. The style must be set before the
  // title is measured, since it changes the width.
  fCustomFont->SetStyle(plugin->QueryMasterBypass() ? KDXFont::kItalic : KDXFont::kBold);
  fCustomFont->SetCurrent();
  if (inspected) DrawNodeTile(KDXRect(rect.top, rect.left, rect.right, rect.top + s + 4), kInspected);
  Fore(kBlack);
  Text(title, a->fCentre.h - title.Measure() / 2, rect.top + b + 2);
  SetClip(saved);
  DisposeRgn(saved);
  // The port labels use the plain style, and the font object is shared with the other drawing
  // methods.
  fCustomFont->SetStyle(0);
  fCustomFont->SetCurrent();

  // Left column first, then right; a flipped node has its inputs on the right.
  auto ports = [&](bool inputs) {
    const std::vector<KDXRect>& rects = inputs ? a->fInputRects : a->fOutputRects;
    const std::vector<bool>& lit = inputs ? a->fInputHighlights : a->fOutputHighlights;
    // Inputs are on the left unless the node is flipped, and outputs are the opposite: for the
    // outputs of a flipped node, false != true puts them on the left.
    const bool left = inputs != a->fFlipped;
    for (size_t k = 0; k < rects.size(); ++k) {
      const KDXRect& row = rects[k];
      // The highlight list may be shorter than the list of rows; a missing entry counts as not
      // lit.
      const bool on = k < lit.size() && lit[k];
      if (on) DrawNodeTile(row, kGreen);
      const SInt32 y = row.top + s / 2;
      const RGBColor& fill = on ? kBlack : kTriangle;
      const RGBColor& outline = on ? kBlack : kGrey;
      // Input triangles point into the node and output triangles out of it. Each is 5 pixels wide
      // and stays within the node: an output on the right has its base at right - 5 and its tip at
      // right - 1, the last column inside.
      if (left && inputs) Triangle(rect.left, y, 1, fill, outline);
      if (left && !inputs) Triangle(rect.left + 4, y, -1, fill, outline);
      if (!left && !inputs) Triangle(rect.right - 5, y, 1, fill, outline);
      if (!left && inputs) Triangle(rect.right - 1, y, -1, fill, outline);
      const char* label = inputs ? plugin->GetNthInputLabel(int32_t(k)) : plugin->GetNthOutputLabel(int32_t(k));
      // A port without a label draws an empty string.
      const KDXString text(label ? label : "");
      Fore(kLabel);
      Text(text, left ? rect.left + 8 : rect.right - text.Measure() - 9, row.top + b);
    }
  };
  ports(!a->fFlipped);
  ports(a->fFlipped);
}

// Repaints one node outside a full Draw, so it sets up the focus and clip itself and then flushes
// just that part to the screen.
void VXOPlugInGraphWidget::RedrawNode(VXOPlugInNode* node) {
  VXONodeGraphViewAttribute* a = GetNodeAttribute(node);
  if (a == nullptr || fOwner == nullptr || !fVisible || fOwner->IsFrozen()) return;
  FocusParent();
  RgnHandle saved = NewRgn();
  GetClip(saved);
  const Rect clip = fBounds;
  ClipRect(&clip);
  DrawNode(node);
  SetClip(saved);
  DisposeRgn(saved);
  UnfocusParent();
  KDXRect r = a->QueryRect();
  // The flushed area is slightly larger than the node, 2 pixels on the left and 1 on the right and
  // bottom, and is then cut to the widget's bounds widened by 1.
  r = KDXRect(r.top, r.left - 2, r.right + 1, r.bottom + 1);
  fOwner->BoundedFlush(r & KDXRect(fBounds.top, fBounds.left, fBounds.right + 1, fBounds.bottom + 1));
}

void VXOPlugInGraphWidget::DrawInputArea(long first, long last) {
  if (fGraph == nullptr) return;
  ComputeAreas();
  if (fCustomFont == nullptr) return;
  fCustomFont->SetStyle(0);
  fCustomFont->SetCurrent();
  const long count = fGraph->QueryNumStaticInputs();
  // Rows first up to but not including last are drawn. A negative value means from the start or to
  // the end, so Draw passes -1 for both.
  if (first < 0) first = 0;
  if (last < 0 || last > count) last = count;
  const SInt32 h = fInputRowHeight, b = fCustomFont->GetBaseline();
  for (long k = first; k < last; ++k) {
    // The 1 leaves room for the area's frame. With a column top of 20 and rows 14 high, row 0
    // covers 21 to 35 and row 1 covers 35 to 49. The first row that does not fit ends the loop.
    const KDXRect row(fInputColumnTop + 1 + SInt32(k) * h, fInputArea.left + 1, fInputArea.right - 1,
                      fInputColumnTop + 1 + SInt32(k + 1) * h);
    if (row.bottom > fInputArea.bottom) break;
    DrawNodeTile(row, k == fHighlightedStaticInput ? kGreen : kTile);
    DrawRightArrow(row.right - 1, row.top + h / 2);
    Fore(kGrey);
    Line(row.left, row.bottom - 1, row.right, row.bottom - 1);
    const KDXString name(fGraph->QueryNthStaticInputName(int32_t(k)));
    Fore(kLabel);
    // Ends 6 pixels short of the right edge, clear of the arrow's 5 columns.
    Text(name, row.right - name.Measure() - 6, row.top + b);
  }
  Fore(kGrey);
  // Drawn after the rows, so that their fills cannot cover it.
  Frame(fInputArea);
}

void VXOPlugInGraphWidget::DrawOutputArea(long first, long last) {
  if (fGraph == nullptr) return;
  ComputeAreas();
  if (fCustomFont == nullptr) return;
  fCustomFont->SetStyle(0);
  fCustomFont->SetCurrent();
  const long count = fGraph->QueryNumStaticOutputs();
  if (first < 0) first = 0;
  if (last < 0 || last > count) last = count;
  const SInt32 h = fOutputRowHeight, height = fCustomFont->GetHeight();
  for (long k = first; k < last; ++k) {
    const KDXRect row(fOutputColumnTop + 1 + SInt32(k) * h, fOutputArea.left + 1, fOutputArea.right - 1,
                      fOutputColumnTop + 1 + SInt32(k + 1) * h);
    // One pixel more is allowed than in the input area, which matches the frame below, drawn to
    // bottom + 1.
    if (row.bottom > fOutputArea.bottom + 1) break;
    DrawNodeTile(row, k == fHighlightedStaticOutput ? kGreen : kTile);
    DrawLeftArrow(row.left, row.top + h / 2);
    Fore(kGrey);
    Line(row.left, row.bottom - 1, row.right, row.bottom - 1);
    const KDXString name(fGraph->QueryNthStaticOutputName(int32_t(k)));
    Fore(kLabel);
    // Centres the text by the font height: a row from 21 to 35 with height 12 puts the baseline at
    // (21 + 35 + 12) / 2 - 1 = 33.
    Text(name, row.left + 6, (row.top + row.bottom + height) / 2 - 1);
  }
  Fore(kGrey);
  Frame(KDXRect(fOutputColumnTop, fOutputArea.left, fOutputArea.right, fOutputArea.bottom + 1));
}

// h is the column of the base, and the tip lies 4 pixels to its left; DrawLeftArrow mirrors this.
void VXOPlugInGraphWidget::DrawRightArrow(long h, long v) { Triangle(SInt32(h), SInt32(v), -1, kTriangle, kGrey); }

void VXOPlugInGraphWidget::DrawLeftArrow(long h, long v) { Triangle(SInt32(h), SInt32(v), 1, kTriangle, kGrey); }

void VXOPlugInGraphWidget::DrawConnections() {
  if (fGraph == nullptr) return;
  for (int32_t k = 0; k < fGraph->QueryNumberOfConnections(); ++k) {
    const auto* c = fGraph->QueryNthConnection(k);
    if (c == nullptr || c->src == nullptr || c->dst == nullptr) continue;
    bool sourceDragging = false, destinationDragging = false;
    const KDXPoint from = GetSourceHotSpot(c->src, c->out, sourceDragging);
    const KDXPoint to = GetDestinationHotSpot(c->dst, c->in, destinationDragging);
    // A line with either end on a dragged node is left out, as the node itself is.
    if (sourceDragging || destinationDragging) continue;
    // The graph's own inputs and outputs are pseudo nodes, so the flip is looked up only for real
    // nodes; a pseudo node counts as not flipped.
    const bool sourceIsNode = c->src != kVXOPlugInNodeInputPseudoNode;
    const bool destinationIsNode = c->dst != kVXOPlugInNodeOutputPseudoNode;
    const bool sourceFlipped = sourceIsNode && GetNodeAttribute(c->src)->fFlipped;
    const bool destinationNormal = !(destinationIsNode && GetNodeAttribute(c->dst)->fFlipped);
    // The index spreads parallel lines apart in DrawConnection. Output 1 to input 2 between two
    // nodes gives 3; at the graph's edge only the port on the graph's side counts, so lines from
    // graph inputs use their output number alone.
    int index = c->out + c->in;
    if (!sourceIsNode)
      index = c->out;
    else if (!destinationIsNode)
      index = c->in;
    // The double remainder keeps the colour index within 0 to 5 for a negative port too: -1 gives
    // 5, and 8 gives 2.
    DrawConnection(from, to, gConnectionColors[((c->out % 6) + 6) % 6], index, sourceFlipped, destinationNormal);
  }
}

void VXOPlugInGraphWidget::DrawConnection(const KDXPoint& from, const KDXPoint& to, const RGBColor& colour,
                                          int index, int sourceFlipped, int destinationNormal) {
  // Without routing the line is straight, so the index and the flips play no part.
  if (!fAutoRouting) {
    AntiAliasedLine(from, to, colour);
    return;
  }
  Fore(colour);
  PenSize(2, 2);
  std::vector<KDXPoint> path;
  const SInt32 m = (from.v + to.v) / 2;
  if (!sourceFlipped && destinationNormal) {
    // The destination is not to the right of the source, so the line goes 10 pixels out, crosses
    // at mid height and comes in from 10 pixels left of the destination.
    if (from.h >= to.h) {
      path = {from, {from.h + 10, from.v}, {from.h + 10, m}, {to.h - 10, m}, {to.h - 10, to.v}, to};
    } else {
      // One vertical piece is enough here, shifted by 5 pixels per index and wrapped to stay near
      // the middle. From h 100 to h 200, d is 75; index 10 going up gives 50, which is over 37 and
      // wraps to -25, so the vertical runs at 125 instead of 150.
      const SInt32 d = std::abs(SInt32(std::trunc((from.h - to.h) * 0.75)));
      SInt32 offset = to.v < from.v ? index * 5 : -index * 5;
      // Ends one pixel apart give d = 0, and the loops below would then never finish.
      if (d != 0) {
        if (to.v < from.v)
          while (offset > d / 2) offset -= d;
        else
          while (offset < (-d) / 2) offset += d;
      }
      const SInt32 x = (from.h + to.h) / 2 + offset;
      path = {from, {x, from.v}, {x, to.v}, to};
    }
  } else {
    // A flipped source is left on its left side, and a flipped destination is entered from its
    // right. Both ends get a 10 pixel stub, joined at mid height.
    const SInt32 h1 = sourceFlipped ? from.h - 10 : from.h + 10;
    const SInt32 h2 = destinationNormal ? to.h - 10 : to.h + 10;
    path = {from, {h1, from.v}, {h1, m}, {h2, m}, {h2, to.v}, to};
  }
  MoveTo(SInt16(path[0].h), SInt16(path[0].v));
  for (size_t k = 1; k < path.size(); ++k) LineTo(SInt16(path[k].h), SInt16(path[k].v));
  // The pen size belongs to the port, so it must go back to 1 for the frames and lines drawn
  // later.
  PenSize(1, 1);
}

// Written pixel by pixel into the host's 32-bit drawing world: the two
// rows (columns) at the ends of the span blended by their coverage, the
// ones between set.
void VXOPlugInGraphWidget::AntiAliasedLine(const KDXPoint& from, const KDXPoint& to, const RGBColor& colour) {
  KDXFastOffscreen* backing = fOwner ? fOwner->QueryBacking() : nullptr;
  LineState line(backing ? backing->GetTheGWorld() : nullptr, SInt16(from.h), SInt16(from.v));
  auto inside = [this](long h, long v) {
    // Direct pixel writes do not pass through QuickDraw's clip region, so each pixel is tested
    // against the widget's bounds here.
    return h >= fBounds.left && h < fBounds.right && v >= fBounds.top && v < fBounds.bottom;
  };
  auto blend = [&](long h, long v, double alpha) {
    if (inside(h, v)) KDXInverseBlendAlpha(line, alpha, colour, h, v);
  };
  auto set = [&](long h, long v) {
    if (inside(h, v)) line.SetRGBPixel(SInt16(h), SInt16(v), colour);
  };
  const SInt32 dx = to.h - from.h, dy = to.v - from.v;
  // Stepping along the longer axis moves the other coordinate by at most 1 per step, so the line
  // has no gaps.
  const bool alongH = std::abs(dx) >= std::abs(dy);
  const SInt32 major = alongH ? dx : dy;
  // The longer extent is 0 only when both ends coincide. Nothing is drawn then, and the division
  // below is avoided.
  if (major == 0) return;
  const float slope = float(alongH ? dy : dx) / float(std::abs(major));
  const SInt32 step = major > 0 ? 1 : -1;
  float y = float(alongH ? from.v : from.h);
  for (SInt32 x = alongH ? from.h : from.v; x != (alongH ? to.h : to.v); x += step) {
    // The span covers this step's start and end plus 1 on each side. From (0, 10) to (4, 12) the
    // slope is 0.5, so the first step has lo = 9 and hi = 11.5: row 9 is blended with 1, row 11
    // with 0.5 and row 10 is set.
    const float y2 = y + slope;
    const float lo = std::min(y, y2) - 1, hi = std::max(y, y2) + 1;
    const long loRow = long(lo), hiRow = long(hi);
    const double loCover = 1 - (lo - std::floor(lo)), hiCover = hi - std::floor(hi);
    if (alongH) {
      blend(x, loRow, loCover);
      blend(x, hiRow, hiCover);
      // The 0.8 decides whether the last row is also set solid: that happens only when hi's
      // fraction is above 0.8, so hi = 11.9 sets row 11 and hi = 11.5 leaves it blended.
      for (long j = long(lo + 1); j < hi - 0.8; ++j) set(x, j);
    } else {
      blend(loRow, x, loCover);
      blend(hiRow, x, hiCover);
      for (long j = long(lo + 1); j < hi - 0.8; ++j) set(j, x);
    }
    y = y2;
  }
}

void VXOPlugInGraphWidget::DrawDSPStatus() {
  if (fGraph == nullptr) return;
  VXOPlugInProcessingHost* host = fGraph->QueryPlugInProcessingHost();
  // A load of exactly -1 means that there is no such meter, and it is skipped below. Without a
  // host the loads are 0, so the bars appear empty.
  const double loads[5] = {host ? host->QueryCodeLoad() : 0, host ? host->QueryNarrowMemoryLoad() : 0,
                           host ? host->QueryWideMemoryLoad() : 0, host ? host->QueryExternalMemoryLoad() : 0,
                           host ? host->QueryExternalLLMemoryLoad() : 0};
  SInt32 count = 0;
  for (double l : loads) count += l != -1.0 ? 1 : 0;
  const SInt32 barWidth = SInt32(SInt16(fOutputArea.right - fOutputArea.left)) - 8;
  const SInt32 t = fOutputArea.bottom + (fBounds.bottom - fOutputArea.bottom - 17 * count) / 2;
  if (fCustomFont != nullptr) {
    fCustomFont->SetStyle(0);
    fCustomFont->SetCurrent();
  }
  for (int k = 0; k < 5; ++k) {
    // Each meter takes 17 pixels in height: 9 for the label above and 8 for the bar.
    const KDXRect bar(t + 9 + 17 * k, fOutputArea.left + 4, fOutputArea.left + 4 + barWidth, t + 17 + 17 * k);
    if (loads[k] == -1.0) continue;
    Fore(kBlack);
    Paint(bar);
    // Red starts above 0.9, so a load of exactly 0.9 is still green. The fill may run past the bar
    // when the load exceeds 1, up to the widget's right edge.
    Fore(loads[k] > 0.9 ? kRed : kGreen);
    Paint(KDXRect(bar.top, bar.left, bar.left + LoadWidth(barWidth, loads[k], fBounds.right - bar.left), bar.bottom));
    Fore(kGrey);
    Frame(bar);
    const KDXString& label = MeterNames()[size_t(k)];
    Text(label, (bar.left + bar.right - label.Measure()) / 2, bar.top - 1);
  }
  Fore(kBlack);
}
