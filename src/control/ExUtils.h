// The builders that give a freshly made EuCon control its id, function
// code (attribute 35), value tables and behaviour, and add it to its
// processor. Main thread, before the node is published.
#pragma once

#include <cstdint>

#include "platform/eucon/EuCon.h"

namespace ExUtils {
// Primitive 0: integers 0 and 1 in the given switch mode.
void InitSwitch(EuControlSwitch& control, int32_t id, int32_t function, int32_t mode, EuProcessor* processor);
// Function 6. Primitive 0 on the shared table, or 512 floats from -100 to
// +12 without one; primitives 7 (mute) and 1 (touch) switches of mode 2.
void InitFader(EuControlFader& control, int32_t id, EuProcessor* processor, EuPrimitiveTable* table);
// Primitive 0: 101 floats from 0 to 1; primitive 1: the label.
void InitKnob(EuControlKnob& control, int32_t id, int32_t function, const tEuString& label, EuProcessor* processor);
void InitTextDisplay(EuControlTextDisplay& control, int32_t id, int32_t function, const tEuString& text,
                     EuProcessor* processor);
// Function 63; primitives 0 to 7 each 101 floats from -120 to 0 dB; width 1.
void InitMeter(EuControlMultiMeter& control, int32_t id, EuProcessor* processor);
// Frozen before it is added: the processor pushes its cells later.
void InitKnobCellArray(EuControlKnobCellArray& control, int32_t id, int32_t function, EuProcessor* processor);
// No function code: the name as attribute 5 and persistence id; 56 = 1.
void InitSoftKeyContainer(EuControlSwitchArray& control, int32_t id, const tEuString& name, EuProcessor* processor);

// The value tables the builders load: n evenly spaced floats, the two
// switch integers, one text value.
void LoadFloats(EuPrimitiveControl* primitive, int32_t count, double first, double last);
void LoadSwitchValues(EuPrimitiveControl* primitive);
void LoadText(EuPrimitiveControl* primitive, const tEuString& text);
}  // namespace ExUtils
