// The gallery of the console's own widgets that the tests lay out: a
// 'DITL' of the tests' own (box tabs, view bar, bevel, two plaques, a trim
// knob, the TRV-2 diagram, mixer tabs, a caption) with its descriptor
// table of the console's creators. Test programs only.
#pragma once

#include <string>

#include "console/KDXConsoleWidgetCreators.h"
#include "widgets/KDXDITLWidgetHost.h"

namespace console_gallery {

constexpr SInt16 kItemListId = 9630;
// Where the items lie (host coordinates, top left right bottom).
const KDXRect kBoxTabs(10, 10, 414, 30);   // 4 tabs of 100 pixels
const KDXRect kViewBar(40, 10, 310, 60);
// Plaques tall enough for the text box their drawing gives the name.
const KDXRect kFirstPlaque(76, 20, 150, 104);
const KDXRect kSecondPlaque(106, 20, 150, 134);
const KDXRect kMixTabs(180, 10, 414, 200);

// Resource text of the item list.
std::string ItemListText();
// The table (the first record for each tag wins); ends with tag 0.
extern KDXWidgetDescriptor gTable[];

}  // namespace console_gallery
