// The per-type record initialisers the probe calls last, the snapshot's
// start values, and the TRV2 process-bus fix. Only what the probe needs so
// far: the path-type tables and the mixer mirror join them with their
// Parts. Callers hold the library lock.
#pragma once

#include "boxaccess/VXODriverReference.h"

typedef void (*VXOBoxIniter)(VXODriverReference* record);
extern const VXOBoxIniter gBoxIniters[kVXOBoxTypeCount];

void BoxInit4774(VXODriverReference* record);
void BoxInitTRV2(VXODriverReference* record);
void BoxInitDKT560(VXODriverReference* record);
void BoxInitUnknown(VXODriverReference* record);
void BoxInitTRV8(VXODriverReference* record);

void VXOInitSnapshot(VXODriverReference* record);
void VXOFixTRV2PhantomCrossPoints(VXODriverReference* record);
