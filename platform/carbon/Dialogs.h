// Dialog Manager stand-in: alert parameter texts and alerts. Until the
// window layer exists an alert is written to standard error and answers
// its default item (1). Main thread.
#pragma once

#include "platform/core/CoreTypes.h"

typedef SInt16 DialogItemIndex;
typedef void* ModalFilterUPP;

// Sets the texts that replace ^0 to ^3 in alert and dialog items.
void ParamText(ConstStr255Param p0, ConstStr255Param p1, ConstStr255Param p2, ConstStr255Param p3);
DialogItemIndex Alert(SInt16 alertID, ModalFilterUPP filter);
DialogItemIndex StopAlert(SInt16 alertID, ModalFilterUPP filter);
DialogItemIndex NoteAlert(SInt16 alertID, ModalFilterUPP filter);
DialogItemIndex CautionAlert(SInt16 alertID, ModalFilterUPP filter);
