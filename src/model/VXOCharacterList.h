// The analog characters a strip loads into its fixed slots 0 to 2 (slot 3
// is emptied by every character): 24 entries by the character type
// parameter, each up to three plug-in presets of the shaper types
// ('QVZ ' 'nl04', 'snl4', 'nld4', 'snd4', 'scp2'). Entries 0 ("None") and
// 5 (a menu separator) load nothing.
#pragma once

#include "platform/core/CoreTypes.h"

struct VXOCharacterSlotPreset {
  OSType manufacturer;
  OSType type;
  long numParameters;
  double parameters[10];
};

struct VXOCharacterEntry {
  const char* label;  // null for the separator
  long count;         // 0 to 3
  VXOCharacterSlotPreset slots[3];
};

constexpr long kVXONumCharacters = 24;
extern const VXOCharacterEntry gCharacterList[kVXONumCharacters];
