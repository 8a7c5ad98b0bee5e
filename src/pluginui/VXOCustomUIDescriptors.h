// The descriptor tables of the built-in families' hand-laid UIs (limiter,
// compressor, six- and twelve-band equalisers, channel strip, the partner
// firm's equaliser, transient controller) and the
// configuration blocks their rows point to. Each table has blocks and
// decibel constants of its own, computed when the program starts, so a
// block of the same name may hold other values in another table. The
// tables are static data: never freed, read on the main thread only.
#pragma once

#include "pluginui/VXOUIUtilities.h"

// The decibel ratios of a table, in the order they are computed.
struct VXODecibelConstants {
  double plus30;    // 10^1.5
  double minus30;   // 10^-1.5
  double center30;  // (minus30 + plus30 - 2) / (minus30 - 1)^2
  double plus24;
  double minus24;
  double center24;
};
VXODecibelConstants VXOComputeDecibelConstants();

enum VXOCustomUITable : int {
  kVXOLimitTable = 0,
  kVXOCompTable,
  kVXOEqTable,
  kVXOEq12Table,
  kVXOStripTable,
  kVXOBrisaEqTable,  // the partner firm's equaliser
  kVXOTransientTable,
  kVXOCustomUITableCount
};

// The table's rows, ended by a row of id 0; null outside the enumeration.
VXOWidgetDescriptor* VXOCustomUIDescriptors(int table);
// Its rows before the end row; 0 outside the enumeration.
long VXOCustomUIRowCount(int table);
// The constants its blocks were filled from.
const VXODecibelConstants& VXOCustomUIDecibelConstants(int table);
