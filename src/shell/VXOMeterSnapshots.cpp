/*
 * Switches the box between live meters and a stored picture. The mapper turns a menu item into one
 * of two commands, the handler records the choice in the enabled flag and the picture number, and
 * the adjusters derive the check marks from these two. For a picture, live metering is turned off
 * before the data is sent.
 */
#include "shell/VXOMeterSnapshots.h"

#include <cmath>
#include <cstring>

#include "boxaccess/VXOFCPCommands.h"
#include "boxaccess/VXOMeters.h"
#include "framework/URandomLib.h"

extern VXOConnection* gVXODriverConnection;

bool gFrontPanelMetersEnabled = true;
int gFrontPanelMetersStaticImage = 0;
// Values not listed start at zero, so pictures 1 to 15 are all zero until something fills them.
float gMeterSnapshots[kMeterSnapshotCount][kMeterSnapshotValues] = {
    {0.25118864f, 1.0f, 0.1f, 0.50118723f},  // 10^-0.6, 1, 0.1, 10^-0.3; zeros after
};

namespace {

// The mark of the picture items: from the 'enaM' item + 2 on.
constexpr short kFirstPictureOffset = 2;

}  // namespace

float KDXMeterUniform() { return PRNG.Uniform_0_1(); }

void KDXDrawRandomMeterSnapshot() {
  float* values = gMeterSnapshots[kMeterSnapshotCount - 1];
  for (int i = 0; i < kMeterSnapshotValues; ++i) {
    // Even positions are levels and pass at the first draw. Odd ones are peaks: after a level of
    // 0.1 (u = 0.2), a draw of 0.01 (u = 0.4) is rejected and repeated.
    do {
      values[i] = float(std::pow(10.0, -50.0 * KDXMeterUniform() / 10.0));
    } while (i % 2 == 1 && values[i] < values[i - 1]);
  }
}

KDXMeterSnapCommandsHandler::KDXMeterSnapCommandsHandler() {
  gMenuManager->InstallMenuAdjuster(new KDXMeterSnapEnableItemAdjuster);
  gMenuManager->InstallMenuAdjuster(new KDXMeterSelectItemAdjuster);
  if (gMenuManager->Command2Menu('enaM') != 0)
    if (MenuRef menu = GetMenuHandle(kMeterSnapshotMenuId))
      gMenuManager->InstallDynamicCommandMapper(new KDXMeterSnapCommandsMapper(menu));
}

int KDXMeterSnapCommandsHandler::HandleCommand(long command) {
  if (command == 'enaM') {
    gFrontPanelMetersEnabled = true;
    gFrontPanelMetersStaticImage = 0;
    VXOSetMeterEnable(gVXODriverConnection, 1);
    HiliteMenu(0);
    return 1;
  }
  if (command != 'selM') return 0;
  // The low 16 bits hold the item number: item 3 gives picture 0 and item 18 picture 15, while no
  // selection gives -3.
  const int image = int(gMenuManager->GetLastMenuSelection() & 0xFFFF) - 3;
  // Only the 16 pictures: any other item (or no selection) changes nothing.
  if (image >= 0 && image < kMeterSnapshotCount) {
    gFrontPanelMetersEnabled = false;
    gFrontPanelMetersStaticImage = image;
    // Drawn at each choice, before sending, so choosing the last picture again shows new values.
    if (image == kMeterSnapshotCount - 1) KDXDrawRandomMeterSnapshot();
    VXOSetMeterEnable(gVXODriverConnection, 0);
    VXOSetHWMeterData(gMeterSnapshots[image]);
  }
  HiliteMenu(0);
  return 1;
}

bool KDXMeterSnapCommandsMapper::MapToCommand(short menuId, short item, long& command) {
  if (menuId != kMeterSnapshotMenuId || fMenu == nullptr) return false;
  // The separator, item 2, maps to 'selM' as well; the handler computes picture -1 for it and
  // changes nothing.
  command = item == 1 ? 'enaM' : 'selM';
  return true;
}

void KDXMeterSnapEnableItemAdjuster::AdjustMenus() {
  if (fMenu) SetItemMark(fMenu, MenuItemIndex(fItem), gFrontPanelMetersEnabled ? checkMark : noMark);
}

void KDXMeterSelectItemAdjuster::AdjustMenus() {
  if (fMenu == nullptr) return;
  for (int n = 0; n < kMeterSnapshotCount; ++n) {
    // fItem is the place of 'enaM'. With it at item 1, n = 0 is item 3 and n = 15 is item 18,
    // which matches the 3 subtracted below and in the handler.
    const short item = short(fItem + kFirstPictureOffset + n);
    const bool shown = !gFrontPanelMetersEnabled && item - 3 == gFrontPanelMetersStaticImage;
    SetItemMark(fMenu, MenuItemIndex(item), shown ? checkMark : noMark);
  }
}
