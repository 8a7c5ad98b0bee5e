// What the configure-mixer sheet's two browser models (the busses, the
// channels of one) and the sheet share: the sheets' interface file, the
// browsers' columns, items and item texts, and the one answer both give
// to the item properties. Main thread only.
#pragma once

#include <vector>

#include "framework/KDXString.h"
#include "platform/carbon/DataBrowser.h"

namespace mixerconfig {

constexpr const char* kSheetsNib = "MixerPaneSheets";

// The browser's items in that state, ascending.
std::vector<DataBrowserItemID> ItemsOf(ControlRef browser, DataBrowserItemState state);
void AddColumn(ControlRef browser, DataBrowserPropertyID property, DataBrowserPropertyType type, UInt16 width,
               const char* title);
// The item data's text; false when it has none.
bool TextOf(DataBrowserItemDataRef data, KDXString& text);
void AnswerText(DataBrowserItemDataRef data, const KDXString& text);

// Both browsers answer the item properties the same way: a set goes to the
// custom setter, the standard flags to their handlers, the rest as custom.
template <typename Model>
OSStatus DispatchItemData(Model& model, DataBrowserItemID item, DataBrowserPropertyID property,
                          DataBrowserItemDataRef data, Boolean setValue) {
  if (setValue) return model.HandleSetCustomProperty(item, property, data);
  switch (property) {
    case kDataBrowserItemIsActiveProperty: return model.HandleIsActive(item, data);
    case kDataBrowserItemIsSelectableProperty: return model.HandleIsSelectable(item, data);
    case kDataBrowserItemIsEditableProperty: return model.HandleIsEditable(item, data);
    case kDataBrowserItemIsContainerProperty: return model.HandleIsContainer(item, data);
    default: return model.HandleGetCustomProperty(item, property, data);
  }
}

}  // namespace mixerconfig
