/*
 * Turns a stored dialog item list into live widgets and keeps them in a host that draws into its
 * own offscreen. The reader cuts the bytes into items, the maker matches each tag to a descriptor
 * and calls its creator, and the host's callback stores tag and widget at one shared index while
 * it grows the item bounds. The backing gets its size after that, since the bounds are not known
 * earlier. Drawing goes to the backing, and BoundedFlush copies it to the window when the host is
 * neither frozen nor barred from flushing.
 */
#include "widgets/KDXDITLWidgetHost.h"

#include <algorithm>
#include <string>

#include "framework/KDXBackingPixmap.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXResource.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/TCursor.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/Resources.h"
#include "platform/core/Memory.h"
#include "widgets/KDXMultiWidgetHostWindow.h"
#include "widgets/KDXWidget.h"

namespace {

// Each item: 4 reserved bytes, the rectangle (4 x 16 bits), type, length.
constexpr size_t kItemHead = 14;
constexpr SInt16 kGUIFontSizeOfHosts = 9;

// The result is signed, so the bytes FF F6 read as -10 and an edge may lie left of or above the
// origin.
SInt16 BE16(const UInt8* p) { return SInt16(UInt16(p[0]) << 8 | p[1]); }

}  // namespace

// ---- the item list and the descriptor tables

bool KDXReadDITLItems(const UInt8* bytes, size_t length, std::vector<KDXDITLItem>& items) {
  if (bytes == nullptr || length < 2) return false;
  // The stored number is the count minus one: FF FF is a valid empty list and returns true with no
  // items, while FF FE gives -1 and is refused.
  const long count = long(BE16(bytes)) + 1;
  if (count < 0) return false;
  size_t at = 2;
  for (long i = 0; i < count; ++i) {
    if (length - at < kItemHead) return false;
    const UInt8* p = bytes + at;
    KDXDITLItem item;
    // The stored order is top, left, bottom, right, but KDXRect wants right before bottom, hence
    // offset 10 before 8.
    item.bounds = KDXRect(BE16(p + 4), BE16(p + 6), BE16(p + 10), BE16(p + 8));
    item.type = p[12];
    item.length = p[13];
    if (length - at - kItemHead < item.length) return false;
    // The data is not copied. An item is valid only while the caller's bytes stay where they are.
    item.data = p + kItemHead;
    items.push_back(item);
    // With 5 data bytes, an item at offset 2 ends at 21, and the next one starts at 22.
    at += kItemHead + item.length;
    at += at & 1;  // the next item starts at an even offset
    // Keeping at within length also keeps the unsigned length - at from wrapping round at the next
    // item's check.
    if (at > length) at = length;  // the last item's pad may be missing
  }
  return true;
}

// The text "Vol1" gives 0x566F6C31; text after the fourth byte does not matter.
UInt32 KDXDITLItemTag(const KDXDITLItem& item) {
  if (item.length < 4 || item.data == nullptr) return 0;
  const UInt8* t = item.data;
  return UInt32(t[0]) << 24 | UInt32(t[1]) << 16 | UInt32(t[2]) << 8 | t[3];
}

long KDXCountDescriptors(const KDXWidgetDescriptor* descriptors) {
  long n = 0;
  if (descriptors != nullptr)
    while (descriptors[n].tag != 0) ++n;
  return n;
}

const KDXWidgetDescriptor* KDXFindDescriptor(const KDXWidgetDescriptor* descriptors, UInt32 tag) {
  if (descriptors == nullptr || tag == 0) return nullptr;
  for (const KDXWidgetDescriptor* d = descriptors; d->tag != 0; ++d)
    if (d->tag == tag) return d;
  return nullptr;
}

// A side of 64 gives 63, so neighbouring tiles start 63 pixels apart and the picture's last row
// and column are not used.
SInt32 KDXTilePeriod(SInt32 size) {
  // A picture one pixel wide or high still tiles, one pixel at a time.
  return std::max<SInt32>(1, SInt16(size) - 1);
}

void KDXTileBackground(KDXBackingPixmap& picture, SInt32 tileWidth, SInt32 tileHeight, const KDXRect& r) {
  const SInt32 w = std::max<SInt32>(1, tileWidth), h = std::max<SInt32>(1, tileHeight);
  picture.TargetCurrentPort();
  // With w = 63 and r from 100 to 200, x runs through 63, 126 and 189, and the first tile supplies
  // its columns 37 to 62. When r.right is a multiple of w, the last step gives an empty tile,
  // which is skipped below.
  for (SInt32 x = (r.left / w) * w; x <= (r.right / w) * w; x += w) {
    for (SInt32 y = (r.top / h) * h; y <= (r.bottom / h) * h; y += h) {
      const KDXRect d = KDXRect(y, x, x + w, y + h) & r;
      if (d.IsEmpty()) continue;
      picture.FlushAt(KDXRect(d.top - y, d.left - x, d.right - x, d.bottom - y), d);
    }
  }
}

// ---- KDXDITLWidgetHost

KDXWidget* KDXDITLWidgetHost::WidgetIterator::Next() {
  for (long i = fIndex + 1; i < fHost->fWidgetCount; ++i) {
    UInt32 tag = 0;
    fHost->fTags.GetElement(UInt32(i), tag);
    if (tag == fTag) {
      fIndex = i;
      return fHost->MadeWidget(i);
    }
  }
  fIndex = -1;
  return nullptr;
}

KDXDITLWidgetHost::KDXDITLWidgetHost(long itemListId, KDXWidgetDescriptor* descriptors)
    : fDescriptors(descriptors), fMadeWidgets(0), fTags(0), fItemListId(SInt32(itemListId)) {
  const KDXRect none;
  fBacking = new KDXFastOffscreen(none, none, 0);
  fBacking->SetAllowGL(true);
  gStandardGUIFontSize = kGUIFontSizeOfHosts;
  // The host stays frozen until the backing and the host have their final bounds, because the
  // widgets are made while the backing is still empty.
  Freeze();
  FocusBacking();
  ParseItemList();
  UnfocusBacking();
  LoadBackgroundResource();
  fBacking->ResizeBounds(fItemBounds, fItemBounds);
  KDXWidgetHost::SetBounds(fItemBounds);
  Unfreeze();
}

KDXDITLWidgetHost::~KDXDITLWidgetHost() {
  fBeingDestroyed = 1;
  for (long i = 0; i < fWidgetCount; ++i) delete MadeWidget(i);
  // The count must stand until the loop is done, since MadeWidget returns null for an index at or
  // past it.
  fWidgetCount = 0;
  delete fBacking;
  delete fBackground;
  delete fBackgroundResource;
}

KDXWidget* KDXDITLWidgetHost::MadeWidget(long n) const {
  KDXWidget* w = nullptr;
  if (n >= 0 && n < fWidgetCount) fMadeWidgets.GetElement(UInt32(n), w);
  return w;
}

void KDXMakeWidgetsFromDITL(long id, const char* owner, const KDXWidgetDescriptor* descriptors, KDXWidgetHost* host,
                            const std::function<void(UInt32 tag, KDXWidget* widget, const KDXRect& bounds)>& made) {
  Handle list = GetResource('DITL', SInt16(id));
  KDXAssertText(list != nullptr, "fItemTemplate != NULL", (std::string("Loading Template for ") + owner).c_str());
  if (list == nullptr) return;
  // The items point into the resource's block, and creators may allocate memory, which could move
  // an unlocked handle. The lock therefore lasts until the last item has been used.
  HLock(list);
  std::vector<KDXDITLItem> items;
  if (!KDXReadDITLItems(reinterpret_cast<const UInt8*>(*list), size_t(GetHandleSize(list)), items))
    VXO_dprintf_level(0, "%s: 'DITL' %d ends inside its items; %d read\n", owner, int(id), int(items.size()));
  gCursor.Busy();
  for (const KDXDITLItem& item : items) {
    gCursor.Step(1);
    // The mask drops the disabled bit, so types 0x08 and 0x88 both count as static text.
    if ((item.type & 0x7F) != kKDXDITLStaticText) continue;
    const UInt32 tag = KDXDITLItemTag(item);
    const KDXWidgetDescriptor* d = KDXFindDescriptor(descriptors, tag);
    if (d == nullptr || d->creator == nullptr) continue;
    KDXWidget* widget = d->creator(item.bounds, KDXString(d->label != nullptr ? d->label : ""), host, d->params);
    if (widget != nullptr) made(tag, widget, item.bounds);
  }
  gCursor.Done();
  gCursor.Arrow();
  HUnlock(list);
  ReleaseResource(list);
}

void KDXDITLWidgetHost::ParseItemList() {
  KDXMakeWidgetsFromDITL(fItemListId, "KDXDITLWidgetHost", fDescriptors, this,
                         [this](UInt32 tag, KDXWidget* made, const KDXRect& bounds) {
                           // Tag and widget go in at the same index before the count rises;
                           // FindWidget and the iterator rely on that pairing.
                           fTags[UInt32(fWidgetCount)] = tag;  // grows to fit
                           fMadeWidgets[UInt32(fWidgetCount)] = made;
                           ++fWidgetCount;
                           // The bounds start at zero and only grow: a single widget from (30, 20)
                           // to (120, 50) gives 0, 0 to 120, 50, so the origin stays inside.
                           fItemBounds.top = std::min(fItemBounds.top, bounds.top);
                           fItemBounds.left = std::min(fItemBounds.left, bounds.left);
                           fItemBounds.right = std::max(fItemBounds.right, bounds.right);
                           fItemBounds.bottom = std::max(fItemBounds.bottom, bounds.bottom);
                         });
}

void KDXDITLWidgetHost::LoadBackgroundResource() {
  // No resource is set yet when the host's constructor makes this call, so it returns here. A
  // subclass that sets one later has to call again.
  if (fBackgroundResource == nullptr) return;
  if (!fBackgroundResource->DoLoad()) {
    delete fBackgroundResource;
    fBackgroundResource = nullptr;
    return;
  }
  delete fBackground;
  fBackground = new KDXBackingPixmap(*fBackgroundResource);
  KDXAssertText(fBackground != nullptr, "fBackground != NULL", "");
  KDXRect b;
  fBackground->QueryBounds(b);
  fTileWidth = KDXTilePeriod(b.right - b.left);
  fTileHeight = KDXTilePeriod(b.bottom - b.top);
}

KDXWidget* KDXDITLWidgetHost::FindWidget(UInt32 tag) {
  for (long i = 0; i < fWidgetCount; ++i) {
    UInt32 t = 0;
    fTags.GetElement(UInt32(i), t);
    if (t == tag) return MadeWidget(i);
  }
  return nullptr;
}

void KDXDITLWidgetHost::QueryNeutralColor(RGBColor& c) { c = RGBColor{0x4E00, 0x9500, 0xB000}; }

void KDXDITLWidgetHost::SetHostingWindow(KDXMultiWidgetHostWindow* window) {
  fHostingWindow = window;
  if (window != nullptr && window->GetWindowRef() != nullptr) Target(GetWindowPort(window->GetWindowRef()));
}

void KDXDITLWidgetHost::SetKeyboardFocus(KDXWidget* widget) {
  KDXWidgetHost::SetKeyboardFocus(widget);
  // The qualified call runs TWind's own Focus even if the window class overrides it.
  if (widget != nullptr && fHostingWindow != nullptr) fHostingWindow->TWind::Focus();
}

void KDXDITLWidgetHost::FocusBacking() { fBacking->Focus(); }
void KDXDITLWidgetHost::UnfocusBacking() { fBacking->Unfocus(); }
void KDXDITLWidgetHost::Target(KDXFastOffscreen* offscreen) { fBacking->Target(offscreen); }
void KDXDITLWidgetHost::Target(GrafPtr port) { fBacking->Target(port); }

void KDXDITLWidgetHost::BoundedFlush(const KDXRect& r) {
  if (!IsFrozen() && fAllowFlushToWindow) fBacking->FlushAt(r, r);
}

void KDXDITLWidgetHost::NeutralizeBackground(const KDXRect& r) {
  if (fBackground == nullptr)
    KDXWidgetHost::NeutralizeBackground(r);
  else
    KDXTileBackground(*fBackground, fTileWidth, fTileHeight, r);
}

void KDXDITLWidgetHost::RestoreBackground(const KDXRect& r) {
  // The flag is off only for this one painting and is then put back, so an outer pass that skips
  // the ground goes on skipping it.
  const int skip = fSkipBackground;
  fSkipBackground = 0;
  FocusBacking();
  NeutralizeBackground(r);
  UnfocusBacking();
  fSkipBackground = skip;
}

void KDXDITLWidgetHost::SetAllowFlushToWindow(int allow) {
  // Allowing gives the backing no target by itself; SetHostingWindow or Target does that.
  fAllowFlushToWindow = allow;
  if (!allow) fBacking->ForceDetarget();
}
