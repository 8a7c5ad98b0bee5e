// The entry last chosen in a plug-in instance's preset popup: 16 bytes, zero
// for none. A value record; the popup itself lives with the plug-in UI code.
#pragma once

#include <cstdint>

struct KDXHierarchicalParamPopupSelection {
  int32_t fCurrentCategory = 0;  // category index
  int32_t fCurrentSetting = 0;   // entry index
  int32_t fActiveEntry = 0;      // a stored entry is selected
  int32_t fNoEntry = 0;          // nothing is selected
};
