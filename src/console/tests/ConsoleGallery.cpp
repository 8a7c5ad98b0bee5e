/*
 * Supplies the two halves of the test gallery: a descriptor table that gives each tag a widget
 * creator, and item list text that gives each tag a rectangle. The tag is their link, so a tag
 * changed in one half must be changed in the other too.
 */
#include "ConsoleGallery.h"

#include <cstdio>

namespace console_gallery {
namespace {

const char* gBoxes[] = {"Box 1", "Box 2", "Box 3", "Box 4", nullptr};

struct Item {
  KDXRect r;
  const char* tag;
};

}  // namespace

// The last record's zero tag ends the table, so new records go above it.
KDXWidgetDescriptor gTable[] = {
    {'btab', KDXTabbedBevelCreator, "", gBoxes},
    {'btnb', KDXRadioButtonBarCreator, "", &gButtonBarNames},
    {'bvl2', KDXBevelCreator, "", nullptr},
    {'nam1', KDXInsetNamePlaqueCreator, "Analog 1", nullptr},
    {'nam2', KDXInsetNamePlaqueCreator, "Analog 2", nullptr},
    {'ign1', KDXKnobCreator, "Trim", &gVxoInGain},
    {'blkd', KDXTRV2BlockDiagramCreator, "", nullptr},
    {'mtab', KDXTabbedBevelCreator, "", gMixTabNames},
    {'diL1', KDXLabelCreator, "Locked", &gBoxInfoData},
    {0, nullptr, nullptr, nullptr}};

std::string ItemListText() {
  const Item items[] = {{kBoxTabs, "btab"},
                        {kViewBar, "btnb"},
                        {KDXRect(70, 10, 200, 170), "bvl2"},
                        {kFirstPlaque, "nam1"},
                        {kSecondPlaque, "nam2"},
                        {KDXRect(136, 160, 200, 166), "ign1"},
                        {KDXRect(70, 210, 386, 166), "blkd"},
                        {kMixTabs, "mtab"},
                        {KDXRect(210, 10, 120, 230), "diL1"}};
  const int count = int(sizeof items / sizeof items[0]);
  char line[128];
  // A 'DITL' starts with the index of its last item, not the number of items: the nine items here
  // give 8.
  std::snprintf(line, sizeof line, "resource 'DITL' %d \"Console gallery\"\ni16 %d\n", kItemListId, count - 1);
  std::string text = line;
  for (const Item& i : items) {
    // Stored as top, left, bottom, right.
    std::snprintf(line, sizeof line, "u32 0\ni16 %d %d %d %d\nu8 8\npstring \"%s\"\nalign 2\n", int(i.r.top),
                  int(i.r.left), int(i.r.bottom), int(i.r.right), i.tag);
    text += line;
  }
  return text + "end\n";
}

}  // namespace console_gallery
