/*
 * Fills a box record's analog path settings by box type, seeds its snapshot and zeroes twelve
 * mixer cross points. gBoxIniters selects the initialiser: the 4774, DKT560, TRV8 and unknown ones
 * go through InitPaths, while the TRV2 one clears counts and tables instead. Box type, serial
 * number, unique ID and mixer width must already be in the record, because the functions here read
 * them.
 */
#include "boxaccess/VXOBoxInit.h"

#include "boxaccess/VXOFCPCommands.h"
#include "boxaccess/VXOGains.h"

namespace {

// Every analog input on 5 types, outputs 0-7 on lineTypes and 8-9 (the
// headphones) on 4, all starting on path 0 or the headphone path.
void InitPaths(VXODriverReference* r, UInt32 lineTypes, const VXOKnobLimitsTuple* inLimits,
               const VXOKnobLimitsTuple* outLimits, const char* const* inNames, const char* const* outNames) {
  VXOAnalogControls& a = r->fAnalog;
  for (UInt32 j = 0; j < kVXOMaxAnalogOutputs; j++) {
    a.fNumOutputPathTypes[j] = j < 8 ? lineTypes : kVXONumOutputPathTypes;
    a.fOutputPathType[j] = j < 8 ? 0 : 3;
  }
  for (UInt32 i = 0; i < kVXOMaxAnalogInputs; i++) {
    a.fNumInputPathTypes[i] = kVXONumInputPathTypes;
    a.fInputPathType[i] = 0;
  }
  a.fTotalInputPathTypes = kVXONumInputPathTypes;
  a.fTotalOutputPathTypes = kVXONumOutputPathTypes;
  // The limit and name tables are kept by pointer, not copied, so they must outlive the record.
  a.fInputLimits = inLimits;
  a.fOutputLimits = outLimits;
  a.fInputPathNames = inNames;
  a.fOutputPathNames = outNames;
}

}  // namespace

void BoxInit4774(VXODriverReference* r) {
  InitPaths(r, 2, s4774InputPathTypeLimits, s4774OutputPathTypeLimits, s4774InputPathTypeNames,
            s4774OutputPathTypeNames);
}

void BoxInitDKT560(VXODriverReference* r) { BoxInit4774(r); }

void BoxInitUnknown(VXODriverReference* r) { BoxInit4774(r); }

void BoxInitTRV8(VXODriverReference* r) {
  InitPaths(r, 3, sTRV8InputPathTypeLimits, sTRV8OutputPathTypeLimits, sTRV8InputPathTypeNames,
            sTRV8OutputPathTypeNames);
  // Units built with line-only inputs say so in the unique ID, except model 8.
  if ((r->fUniqueID >> 24) != 8) {
    // Bit 26 limits inputs 0-3 to 3 path types, bit 27 the inputs from 4 up. A top byte of 8 is
    // bit 27 alone, so without the exception model 8 would lose types on its upper inputs.
    for (UInt32 i = 0; i < kVXOMaxAnalogInputs; i++) {
      if (r->fUniqueID & (1u << (i < 4 ? 26 : 27))) r->fAnalog.fNumInputPathTypes[i] = 3;
    }
  }
}

// Clears the counts of outputs 0-3 and inputs 0-1 only. With the tables null, the zero counts must
// be checked before a limit or name is looked up.
void BoxInitTRV2(VXODriverReference* r) {
  VXOAnalogControls& a = r->fAnalog;
  for (UInt32 j = 0; j < 4; j++) a.fNumOutputPathTypes[j] = 0;
  for (UInt32 i = 0; i < 2; i++) a.fNumInputPathTypes[i] = 0;
  a.fTotalInputPathTypes = a.fTotalOutputPathTypes = 0;
  a.fInputLimits = a.fOutputLimits = nullptr;
  a.fInputPathNames = a.fOutputPathNames = nullptr;
}

// Indexed by box type, so the order is fixed; types 6, 7 and 9 fall back to the 4774 layout.
const VXOBoxIniter gBoxIniters[kVXOBoxTypeCount] = {BoxInit4774,   BoxInit4774,    BoxInitTRV2,    BoxInitTRV2,
                                                    BoxInitDKT560, BoxInitDKT560,  BoxInitUnknown, BoxInitUnknown,
                                                    BoxInitTRV8,   BoxInitUnknown};

void VXOInitSnapshot(VXODriverReference* record) {
  record->fSnapshot.type = record->fBoxType;
  record->fSnapshot.serial = record->fSerialNumber;
  VXOInitMixerSnapshot(&record->fSnapshot.mixer);
}

// The process-bus returns of a TRV2 carry nothing until a plug-in feeds them.
void VXOFixTRV2PhantomCrossPoints(VXODriverReference* record) {
  const UInt32 w = record->fMixBusTotalWordsWide;
  // Two words in each of six rows of w words; the column moves up by 4 every second row. With w =
  // 64 the list starts 37, 39, 101, 103, 169, 171.
  const UInt32 addresses[12] = {37,         39,         w + 37,     w + 39,     2 * w + 41, 2 * w + 43,
                                3 * w + 41, 3 * w + 43, 4 * w + 45, 4 * w + 47, 5 * w + 45, 5 * w + 47};
  UInt32 tuples[24];
  for (UInt32 i = 0; i < 12; i++) tuples[2 * i] = addresses[i], tuples[2 * i + 1] = 0;
  VXOUpdateMixerTable(record, 12, tuples);
}
