#include "boxaccess/VXOBoxInit.h"

#include "boxaccess/VXOFCPCommands.h"

// The path types and their tables come with the gains Part; until then the
// initialisers leave the record as the probe made it.
void BoxInit4774(VXODriverReference*) {}
void BoxInitTRV2(VXODriverReference*) {}
void BoxInitDKT560(VXODriverReference*) {}
void BoxInitUnknown(VXODriverReference*) {}
void BoxInitTRV8(VXODriverReference*) {}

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
  const UInt32 addresses[12] = {37,         39,         w + 37,     w + 39,     2 * w + 41, 2 * w + 43,
                                3 * w + 41, 3 * w + 43, 4 * w + 45, 4 * w + 47, 5 * w + 45, 5 * w + 47};
  UInt32 tuples[24];
  for (UInt32 i = 0; i < 12; i++) tuples[2 * i] = addresses[i], tuples[2 * i + 1] = 0;
  VXOUpdateMixerTable(record, 12, tuples);
}
