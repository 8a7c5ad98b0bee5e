// KDXDITLWidgetWindow: a widget window whose widgets are laid out by a
// dialog item list ('DITL', read as the DITL widget host reads it) or by
// a static table of control areas, and made by a table of widget
// descriptors. It keeps the widgets with their tags (FindWidget), sizes
// itself to the union of their rectangles, centres itself on the largest
// area a window may take, and deletes the widgets with itself. The base of
// the floating editor windows. Subclasses may tile a background picture
// behind the widgets. Main thread only.
#pragma once

#include "framework/KDXHandleBasedArray.h"
#include "widgets/KDXDITLWidgetHost.h"
#include "widgets/KDXWidgetWindow.h"

class KDXBackingPixmap;
class KDXPictureResource;

// One area of a control-area table (20 bytes); a record with tag 0 ends
// the table. The widget's rectangle is {top, left, left + width, top + height}.
struct KDXControlAreaDescriptor {
  UInt32 tag;
  SInt32 top;
  SInt32 left;
  SInt32 width;
  SInt32 height;
};

class KDXDITLWidgetWindow : public KDXWidgetWindow {
 public:
  // From the item list (a missing one is a fatal assertion).
  KDXDITLWidgetWindow(long itemListId, KDXWidgetDescriptor* descriptors, short windowDefinition, int floating);
  // From the control areas.
  KDXDITLWidgetWindow(KDXControlAreaDescriptor* areas, KDXWidgetDescriptor* descriptors, short windowDefinition,
                      int floating);
  // The widgets it made, in the order made, then the widget window.
  ~KDXDITLWidgetWindow() override;

  // The first widget made for the tag, or null.
  KDXWidget* FindWidget(UInt32 tag);
  long QueryNumberOfMadeWidgets() const { return fWidgetCount; }
  // The union of {0, 0, 0, 0} and the made widgets' rectangles (from
  // control areas with the bottom one less).
  void QueryItemBounds(KDXRect& r) const { r = fItemBounds; }

  // ---- construction steps
  void ParseDITL();
  void ParseControlAreas();
  // The standard GUI font size becomes 9 for the rest of the run; the
  // backing may use OpenGL; the host part is frozen.
  void CommonSetupConstructor();
  // Deleted when closed; sized to the widgets, centred on the largest
  // window area (15 pixels below its top when it would start above it),
  // and thawed.
  void CommonEpilogConstructor();

  // ---- window and host operations
  bool CanGrow() override { return false; }
  // The content bounds neutralised, then every widget in the standard GUI font.
  void DrawContent() override;
  UInt32 GetWindowType() override { return 'tdtl'; }
  bool IsWindowType(UInt32 type) override { return type == 'tdtl' || KDXWidgetWindow::IsWindowType(type); }
  // 0x4E00, 0x9500, 0xB000.
  void QueryNeutralColor(RGBColor& c) override;
  // The host default, or the background picture tiled over r.
  void NeutralizeBackground(const KDXRect& r) override;

 protected:
  // Loads fBackgroundResource (set by a subclass after construction) into
  // the background picture and its tile size; one that does not load
  // leaves the window without a picture.
  void LoadBackgroundResource();

  KDXWidgetDescriptor* fDescriptors;  // not owned
  SInt32 fWidgetCount = 0;
  KDXRect fItemBounds;
  KDXHandleBasedArray<KDXWidget*> fMadeWidgets;  // owned widgets
  KDXHandleBasedArray<UInt32> fTags;
  SInt32 fItemListId;
  KDXControlAreaDescriptor* fControlAreas;  // not owned
  KDXBackingPixmap* fBackground = nullptr;            // owned
  KDXPictureResource* fBackgroundResource = nullptr;  // owned
  SInt32 fTileWidth = 1, fTileHeight = 1;

 private:
  // Records a widget the creator made for the tag and widens the bounds.
  void Record(UInt32 tag, KDXWidget* widget, const KDXRect& bounds);
};
