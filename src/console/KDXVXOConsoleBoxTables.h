// The console window's per-box-type tables, beside InitializeConfigMatrixData
// and InitBoxConfig (KDXVXOConsoleWindow.h): the row of the tables a box
// type takes, and the names and colours of the audio path types. Main
// thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/carbon/QDPorts.h"

// Box types of the box library: 0 4774, 1 4774+Kerno, 2 TRV2,
// 3 TRV2+Kerno, 4 DKT560, 5 Kestrel 613, 6 Unknown1, 7 Unknown2,
// 8 TRV-8, 9 Unknown; -1 is the stand-by data of a box index with no unit.
constexpr long kKDXUnknownBoxType = 9;

// The row a box type takes in every per-box-type table: -1 to 9 their
// own, any other value (a stored unique ID's top byte can be anything)
// the Unknown row, which has the 4774's paths and no controls.
long KDXBoxTableRow(long boxType);

// The names of a box type's input (or output) paths in the order of its
// path list, as the tables give them (not localized).
std::vector<std::string> KDXBoxTablePathNames(long boxType, bool card, bool inputs);

// Path types (KDXAudioPathType): 0 Analog, 1 Optical, 2 AES/SPDIF,
// 3 Firewire, 4 Analog Monitor, 5 Mix Bus, 6 Record Bus, 7 VXOStrip
// Process Bus, 8 Process Bus; 11 the TRV-2's analog paths, 12 special or
// unconnected inputs, 13 unconnected paths.
constexpr int kKDXNamedPathTypes = 9;
constexpr int kKDXPathTypes = 14;
// The names of types 0 to 8; "" for 9 to 13, which have none.
extern const char* const gPathTypeNames[kKDXPathTypes];
// The colour a path's labels are painted in, by path type.
extern const RGBColor gPathTypeColors[kKDXPathTypes];
