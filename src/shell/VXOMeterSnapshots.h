// The front-panel meter test: live meters ('enaM') or one of 16 static
// meter pictures sent to the first box ('selM', the items of menu 313 after
// its separator), the items' check marks, and the random picture 15.
// Main thread only.
#pragma once

#include "framework/TMenuManager.h"

constexpr int kMeterSnapshotCount = 16;
constexpr int kMeterSnapshotValues = 76;  // pairs of level and peak, power ratios
constexpr short kMeterSnapshotMenuId = 313;

extern bool gFrontPanelMetersEnabled;    // true: the box shows live meters
extern int gFrontPanelMetersStaticImage; // the picture shown while not live
extern float gMeterSnapshots[kMeterSnapshotCount][kMeterSnapshotValues];

// Draws picture 15 anew: each value 10^(-50u/10) for u uniform in [0, 1),
// a peak (odd position) drawn again until it is not below its level.
void KDXDrawRandomMeterSnapshot();

// A uniform variate in [0, 1) from the framework's shared generator (PRNG).
float KDXMeterUniform();

class KDXMeterSnapCommandsHandler : public TCommandHandler {
 public:
  // Installs the two adjusters and, when the menu holding 'enaM' exists,
  // the mapper of menu 313.
  KDXMeterSnapCommandsHandler();
  int HandleCommand(long command) override;
};

// Menu 313: item 1 is 'enaM', every other item 'selM'.
class KDXMeterSnapCommandsMapper : public TDynamicCommandMapper {
 public:
  explicit KDXMeterSnapCommandsMapper(MenuRef menu) : TDynamicCommandMapper(menu) {}
  bool MapToCommand(short menuId, short item, long& command) override;
};

// The check mark of 'enaM' while live.
class KDXMeterSnapEnableItemAdjuster : public TItemAdjuster {
 public:
  KDXMeterSnapEnableItemAdjuster() : TItemAdjuster('enaM') {}
  void AdjustMenus() override;
};

// The check mark of the picture shown, only while not live.
class KDXMeterSelectItemAdjuster : public TItemAdjuster {
 public:
  KDXMeterSelectItemAdjuster() : TItemAdjuster('enaM') {}
  void AdjustMenus() override;
};
