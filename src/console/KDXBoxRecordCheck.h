// The check a box record passes before it reaches a box: read whole into
// a stand-alone copy of the box's state, and every path selection and gain
// it changes allowed by the box type's tables (a selection in the
// channel's list; a gain finite and inside the path type's knob limits).
// Main thread only.
#pragma once

#include <cstddef>
#include <string>

class KDXVXOBackingData;

enum class KDXBoxRecordCheck { kFits, kUnreadable, kDoesNotFit };

// why names what does not fit (kDoesNotFit only). The box is not changed.
KDXBoxRecordCheck KDXCheckBoxRecord(KDXVXOBackingData& box, const void* bytes, size_t length, std::string& why);

// The same for each record of a whole-console state that lands on a box
// the model has (its own, or the one it is mapped to): false, with why
// naming the box and the value, when one does not fit. A stream the walk
// cannot follow is left to the model's reader, which refuses it whole.
bool KDXStateFitsTheBoxes(const void* bytes, size_t length, std::string& why);
