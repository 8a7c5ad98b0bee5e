#include "boxaccess/VXOBoxInit.h"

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
}

// The crosspoint writes come with the mixer Part.
void VXOFixTRV2PhantomCrossPoints(VXODriverReference*) {}
