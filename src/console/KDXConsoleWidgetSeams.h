// A seam of the plug-in UI's label popup menu, which is not built yet: a
// popup readout, so that a pane's descriptor table makes every widget it
// names. Main thread only.
#pragma once

#include "widgets/KDXPopupReadout.h"
#include "widgets/KDXWidget.h"

class KDXMenu;

// The label popup menu of the plug-in UI: a popup readout drawn as a label.
class VXOLabelPopupMenu : public KDXPopupReadout {
 public:
  VXOLabelPopupMenu(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, SInt16 menuId)
      : KDXPopupReadout(bounds, label, host, menuId) {}
  VXOLabelPopupMenu(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host)
      : KDXPopupReadout(bounds, label, host) {}
};
// Its creator: the block's first 16-bit value is the menu id (null: none).
KDXWidget* VXOLabelPopupMenuCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                    void* params);
