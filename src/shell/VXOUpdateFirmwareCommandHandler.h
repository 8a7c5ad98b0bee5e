// The box maintenance commands of the menu manager's chain: installing a
// firmware package into the current box ('uptF'), rebooting one or every
// box, erasing a box's stored states, resetting converters and serial DMA,
// saving stand-alone start-up states into a box and the developer strip
// dump. The current box is the console window's; commands that need it
// without a console window use box 0 or do nothing, as each says. The
// constructor installs the item adjusters with gMenuManager, which must
// exist. Main thread only; a firmware update holds it until the
// programming ends.
#pragma once

#include "framework/TMenuManager.h"
#include "platform/carbon/AppleEvents.h"
#include "platform/carbon/Files.h"
#include "platform/carbon/Navigation.h"
#include "platform/cf/CFString.h"

// The open-file chooser the update asks for the package; the file choosers'
// own by default (tests wrap it).
using VXOChooseFileRefProc = bool (*)(CFStringRef preferenceKey, FSRef* startFolder, NavObjectFilterUPP filter,
                                      short typeCount, OSType* types, FSRef* out, Point where, void* filterData);
extern VXOChooseFileRefProc gVXOChooseFirmwarePackage;

class VXOUpdateFirmwareCommandHandler : public TCommandHandler {
 public:
  VXOUpdateFirmwareCommandHandler();
  // 1 for every maintenance command, 0 for any other.
  int HandleCommand(long command) override;

  // Shows every item while filterMode is not 0, and an item that is not an
  // FSSpec ('fss '), is a folder or cannot be read; a file only when
  // bytes 12-15 read FFFFFFFF and bytes 16-19 995566AA. Logs each verdict.
  static Boolean sObjectFilter(AEDesc* item, void* info, void* callbackData, NavFilterModes filterMode);

 private:
  void UpdateFirmware();
};

// 'hRst': enabled when the current box supports the reset command.
class KDXVXORebootItemAdjuster : public TItemAdjuster {
 public:
  KDXVXORebootItemAdjuster() : TItemAdjuster('hRst') {}
  bool GetItemState() override;
};
// 'hRsA': enabled with a console window.
class KDXVXORebootAllItemAdjuster : public TItemAdjuster {
 public:
  KDXVXORebootAllItemAdjuster() : TItemAdjuster('hRsA') {}
  bool GetItemState() override;
};
// 'eraS': enabled while the current box is online.
class KDXVXOEraseStatesItemAdjuster : public TItemAdjuster {
 public:
  KDXVXOEraseStatesItemAdjuster() : TItemAdjuster('eraS') {}
  bool GetItemState() override;
};
