/*
 * Builds a widget window either from a 'DITL' resource or from a table of control areas in memory.
 * Both constructors keep one order: set up and freeze, focus the backing, make the widgets,
 * unfocus, then place the window by the collected item bounds and unfreeze. Both sources end in
 * Record, which keeps tag and widget at one index for FindWidget and the destructor. The window
 * owns these widgets and deletes them before its base classes are destroyed.
 */
#include "widgets/KDXDITLWidgetWindow.h"

#include <algorithm>
#include <vector>

#include "framework/KDXBackingPixmap.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXFont.h"
#include "framework/KDXResource.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/TCursor.h"
#include "platform/carbon/Resources.h"
#include "platform/core/Memory.h"
#include "widgets/KDXWidget.h"

namespace {

constexpr SInt16 kGUIFontSizeOfWindows = 9;
// How far below the top of the window area a window too tall to centre starts.
constexpr SInt32 kTopMargin = 15;

}  // namespace

KDXDITLWidgetWindow::KDXDITLWidgetWindow(long itemListId, KDXWidgetDescriptor* descriptors,
                                         short windowDefinition, int floating)
    : KDXWidgetWindow(KDXRect(), KDXString(" "), windowDefinition, floating),
      fDescriptors(descriptors),
      fMadeWidgets(0),
      fTags(0),
      fItemListId(SInt32(itemListId)),
      fControlAreas(nullptr) {
  CommonSetupConstructor();
  FocusBacking();
  ParseDITL();
  UnfocusBacking();
  CommonEpilogConstructor();
}

KDXDITLWidgetWindow::KDXDITLWidgetWindow(KDXControlAreaDescriptor* areas, KDXWidgetDescriptor* descriptors,
                                         short windowDefinition, int floating)
    : KDXWidgetWindow(KDXRect(), KDXString(" "), windowDefinition, floating),
      fDescriptors(descriptors),
      fMadeWidgets(0),
      fTags(0),
      fItemListId(-1),
      fControlAreas(areas) {
  CommonSetupConstructor();
  FocusBacking();
  ParseControlAreas();
  UnfocusBacking();
  CommonEpilogConstructor();
}

KDXDITLWidgetWindow::~KDXDITLWidgetWindow() {
  for (long i = 0; i < fWidgetCount; ++i) {
    KDXWidget* w = nullptr;
    fMadeWidgets.GetElement(UInt32(i), w);
    delete w;
  }
  fWidgetCount = 0;
  // The host part keeps no pointer to what went.
  fKeyboardFocus = nullptr;
  fRememberedFocus = nullptr;
  fNumberWidgets = 0;
  delete fBackground;
  delete fBackgroundResource;
}

void KDXDITLWidgetWindow::CommonSetupConstructor() {
  // This is a global, set before any creator runs so that widgets made next find the size in
  // place. Nothing here puts the former size back.
  gStandardGUIFontSize = kGUIFontSizeOfWindows;
  fBacking->SetAllowGL(true);
  fBacking->ForceRetarget();
  Freeze();
}

void KDXDITLWidgetWindow::CommonEpilogConstructor() {
  fCloseDeletes = 1;
  KDXRect area, r = fItemBounds;
  QueryMaximumWindowBounds(area);
  r.Center(area.GeometricCenter());
  // A window taller than the area would start above it once centred. With area.top 20 and r.top
  // -40 the offset is 75, which puts the top at 35, 15 below the area's top.
  if (r.top < area.top) r.Offset(0, area.top - r.top + kTopMargin);
  SetWindowBounds(r, 0);
  Unfreeze();
}

void KDXDITLWidgetWindow::Record(UInt32 tag, KDXWidget* widget, const KDXRect& bounds) {
  fTags[UInt32(fWidgetCount)] = tag;  // grows to fit
  fMadeWidgets[UInt32(fWidgetCount)] = widget;
  ++fWidgetCount;
  fItemBounds.top = std::min(fItemBounds.top, bounds.top);
  fItemBounds.left = std::min(fItemBounds.left, bounds.left);
  fItemBounds.right = std::max(fItemBounds.right, bounds.right);
  fItemBounds.bottom = std::max(fItemBounds.bottom, bounds.bottom);
}

void KDXDITLWidgetWindow::ParseDITL() {
  KDXMakeWidgetsFromDITL(fItemListId, "KDXDITLWidgetWindow", fDescriptors, this,
                         [this](UInt32 tag, KDXWidget* made, const KDXRect& bounds) { Record(tag, made, bounds); });
}

void KDXDITLWidgetWindow::ParseControlAreas() {
  gCursor.Busy();
  // The table ends at tag 0, and a null table makes no widgets.
  for (const KDXControlAreaDescriptor* a = fControlAreas; a != nullptr && a->tag != 0; ++a) {
    gCursor.Step(1);
    const KDXWidgetDescriptor* d = KDXFindDescriptor(fDescriptors, a->tag);
    if (d == nullptr || d->creator == nullptr) continue;
    // An area stores a size, not its far edges: top 10, left 20, width 100 and height 30 give
    // right 120 and bottom 40.
    const KDXRect bounds(a->top, a->left, a->left + a->width, a->top + a->height);
    KDXWidget* made = d->creator(bounds, KDXString(d->label != nullptr ? d->label : ""), this, d->params);
    if (made != nullptr) Record(a->tag, made, bounds);
  }
  gCursor.Done();
  gCursor.Arrow();
  // Windows made from control areas end one pixel above the lowest area's bottom edge; the 'DITL'
  // path keeps the full height.
  fItemBounds.bottom -= 1;
}

// Neither constructor calls this, and it does nothing until fBackgroundResource is set. A later
// call with another resource replaces the picture.
void KDXDITLWidgetWindow::LoadBackgroundResource() {
  if (fBackgroundResource == nullptr) return;
  if (!fBackgroundResource->DoLoad()) {
    delete fBackgroundResource;
    fBackgroundResource = nullptr;
    return;
  }
  delete fBackground;
  fBackground = new KDXBackingPixmap(*fBackgroundResource);
  KDXRect b;
  fBackground->QueryBounds(b);
  fTileWidth = KDXTilePeriod(b.right - b.left);
  fTileHeight = KDXTilePeriod(b.bottom - b.top);
}

KDXWidget* KDXDITLWidgetWindow::FindWidget(UInt32 tag) {
  for (long i = 0; i < fWidgetCount; ++i) {
    UInt32 t = 0;
    fTags.GetElement(UInt32(i), t);
    if (t == tag) {
      KDXWidget* w = nullptr;
      fMadeWidgets.GetElement(UInt32(i), w);
      return w;
    }
  }
  return nullptr;
}

void KDXDITLWidgetWindow::DrawContent() {
  KDXRect content;
  QueryWindowBounds(content);
  // The ground has to come first, since it would cover widgets already drawn.
  NeutralizeBackground(content);
  // The font must be current before the widgets draw: a KDXCSLabelWidget copies the current font
  // at its first draw and keeps it.
  KDXFont(gStandardGUIFontName, gStandardGUIFontSize).SetCurrent();
  KDXWidgetWindow::DrawContent();
}

void KDXDITLWidgetWindow::QueryNeutralColor(RGBColor& c) { c = RGBColor{0x4E00, 0x9500, 0xB000}; }

void KDXDITLWidgetWindow::NeutralizeBackground(const KDXRect& r) {
  // Without a picture the base host paints the ground, so a background that fails to load still
  // leaves the window with one.
  if (fBackground == nullptr)
    KDXWidgetHost::NeutralizeBackground(r);
  else
    KDXTileBackground(*fBackground, fTileWidth, fTileHeight, r);
}
