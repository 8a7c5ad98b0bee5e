// KDXDITLWidgetHost: a widget host laid out by a dialog item list ('DITL')
// and filled by a table of widget descriptors. Every static-text item
// whose text begins with a four-character tag stands for one widget; the
// first descriptor with that tag names the creator that makes it, with
// the descriptor's label and parameter block, at the item's rectangle.
// The host keeps the widgets it made with their tags (FindWidget,
// WidgetIterator) and deletes them with itself. It draws into a backing
// offscreen of its own, may tile a background picture behind its widgets,
// and may be one pane of a multi-pane window, which lets only its active
// pane flush into the window. Also the item list reader the DITL widget
// window shares, and the tiling both use. Main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "framework/KDXHandleBasedArray.h"
#include "framework/KDXString.h"
#include "widgets/KDXWidgetHost.h"

class KDXBackingPixmap;
class KDXMultiWidgetHostWindow;
class KDXPictureResource;

// Makes a widget at the bounds in the host (the widget adds itself to it),
// with the label and the creator's own parameter block; null for none.
typedef KDXWidget* (*KDXWidgetCreator)(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                       void* params);

// One record of a descriptor table (16 bytes with 32-bit pointers; a table
// lives in memory only). A record with tag 0 ends the table; the first
// record with a tag wins.
struct KDXWidgetDescriptor {
  UInt32 tag;
  KDXWidgetCreator creator;  // may be null: the tag makes nothing
  const char* label;         // may be empty
  void* params;              // the creator's, or null
};

// One item of a stored dialog item list: its rectangle, its type byte
// (bit 7 disabled, bits 0-6 the kind; kind 8 is static text) and its data.
struct KDXDITLItem {
  KDXRect bounds;  // each edge sign-extended from 16 bits
  UInt8 type = 0;
  const UInt8* data = nullptr;
  UInt8 length = 0;
};
constexpr UInt8 kKDXDITLStaticText = 8;

// Reads a stored ('DITL', big-endian) item list: a count minus one, then
// items of a 14-byte head (4 reserved bytes, top, left, bottom, right,
// type, data length) and their data, each padded to an even offset (the
// last item's pad may be missing). Every item that lies whole inside the
// bytes is appended; false when the list is shorter than its count says
// (or has no count), true when every item was read.
bool KDXReadDITLItems(const UInt8* bytes, size_t length, std::vector<KDXDITLItem>& items);

// Makes the widgets of 'DITL' id for host: each static-text item whose tag
// has a descriptor with a creator, with the busy cursor stepping per item;
// made(tag, widget, bounds) takes each widget made. owner names the caller
// in the log line of a list that ends inside its items.
void KDXMakeWidgetsFromDITL(long id, const char* owner, const KDXWidgetDescriptor* descriptors, KDXWidgetHost* host,
                            const std::function<void(UInt32 tag, KDXWidget* widget, const KDXRect& bounds)>& made);
// The tag a static-text item names: its first four text bytes, big-endian;
// 0 (no tag) for a text shorter than four bytes.
UInt32 KDXDITLItemTag(const KDXDITLItem& item);
// The number of records of a descriptor table before the one with tag 0.
long KDXCountDescriptors(const KDXWidgetDescriptor* descriptors);
// The first record with the tag, or null.
const KDXWidgetDescriptor* KDXFindDescriptor(const KDXWidgetDescriptor* descriptors, UInt32 tag);
// Tiles the picture over r in the current port: tiles of the periods
// (at least 1) from the picture's top-left, starting at multiples of the
// period (truncating toward zero), clipped to r.
void KDXTileBackground(KDXBackingPixmap& picture, SInt32 tileWidth, SInt32 tileHeight, const KDXRect& r);
// A picture's tile period for one of its sides: max(1, size - 1), the
// size taken as a 16-bit value.
SInt32 KDXTilePeriod(SInt32 size);

class KDXDITLWidgetHost : public KDXWidgetHost {
 public:
  class WidgetIterator {
   public:
    WidgetIterator(UInt32 tag, KDXDITLWidgetHost* host) : fTag(tag), fHost(host) {}
    // The next widget made for the tag after the current one; after the
    // last, null once, then from the first again.
    KDXWidget* Next();

   private:
    UInt32 fTag;
    long fIndex = -1;
    KDXDITLWidgetHost* fHost;
  };

  // Parses the item list (a missing one is a fatal assertion) while the
  // host is frozen and its backing focused; the standard GUI font size
  // becomes 9 first, for the rest of the run. Flushes reach a window only
  // once allowed (SetAllowFlushToWindow).
  KDXDITLWidgetHost(long itemListId, KDXWidgetDescriptor* descriptors);
  // Deletes the widgets it made, in the order made, then its backing and
  // background.
  ~KDXDITLWidgetHost() override;

  // The first widget made for the tag, or null.
  KDXWidget* FindWidget(UInt32 tag);
  long QueryNumberOfMadeWidgets() const { return fWidgetCount; }
  // The union of {0, 0, 0, 0} and the rectangles of the widgets made.
  void QueryItemBounds(KDXRect& r) const { r = fItemBounds; }
  long QueryItemListId() const { return fItemListId; }
  // The multi-pane window that shows this pane (not owned), or null; the
  // backing then copies into that window's port.
  void SetHostingWindow(KDXMultiWidgetHostWindow* window);
  KDXMultiWidgetHostWindow* QueryHostingWindow() const { return fHostingWindow; }
  void SetSkipBackground(int skip) { fSkipBackground = skip; }
  // Paints the ground over r now, also inside a drawing pass that skips it
  // (a widget hidden or moved there leaves nothing behind).
  void RestoreBackground(const KDXRect& r);
  int QuerySkipBackground() const { return fSkipBackground; }
  int QueryAllowFlushToWindow() const { return fAllowFlushToWindow; }

  // ---- host operations
  // 0x4E00, 0x9500, 0xB000.
  void QueryNeutralColor(RGBColor& c) override;
  // The host's focus; a widget brings the hosting window the keyboard focus.
  void SetKeyboardFocus(KDXWidget* widget) override;
  void FocusBacking() override;
  void UnfocusBacking() override;
  KDXFastOffscreen* QueryBacking() override { return fBacking; }
  void Target(KDXFastOffscreen* offscreen) override;
  void Target(GrafPtr port) override;
  using KDXWidgetHost::BoundedFlush;
  // r unchanged from the backing, when not frozen and allowed to flush.
  void BoundedFlush(const KDXRect& r) override;
  // The theme background, or the background picture tiled over r.
  void NeutralizeBackground(const KDXRect& r) override;

  // Whether BoundedFlush may copy to the window; disallowed, the backing
  // lets go of the window at once.
  virtual void SetAllowFlushToWindow(int allow);

 protected:
  // Loads fBackgroundResource (set by a subclass after this constructor)
  // into the background picture and its tile size; a picture that does
  // not load leaves the host without one.
  void LoadBackgroundResource();

  KDXWidgetDescriptor* fDescriptors;  // not owned
  SInt32 fWidgetCount = 0;
  KDXRect fItemBounds;
  KDXHandleBasedArray<KDXWidget*> fMadeWidgets;  // owned widgets
  KDXHandleBasedArray<UInt32> fTags;
  SInt32 fItemListId;
  KDXBackingPixmap* fBackground = nullptr;            // owned
  KDXPictureResource* fBackgroundResource = nullptr;  // owned
  SInt32 fTileWidth = 1, fTileHeight = 1;
  KDXMultiWidgetHostWindow* fHostingWindow = nullptr;  // not owned
  int fAllowFlushToWindow = 0;
  KDXFastOffscreen* fBacking = nullptr;  // owned
  int fSkipBackground = 0;

 private:
  void ParseItemList();
  KDXWidget* MadeWidget(long n) const;
};
