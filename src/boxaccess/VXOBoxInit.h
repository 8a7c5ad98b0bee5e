// The per-type record initialisers the probe calls last (path types per
// channel, the knob-limit and name tables), the snapshot's start values,
// and the TRV2 process-bus fix. They write the record only; nothing goes
// to the box. Callers hold the library lock.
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
