/*
 * Keeps no key state of its own: each test asks the platform when called.
 */
#include "widgets/KDXKeyModifiers.h"

#include "platform/carbon/Events.h"

int gForceCommand = 0;
int gForceOption = 0;

bool KDXIsCommandKeyDown() { return (GetCurrentKeyModifiers() & cmdKey) != 0 || gForceCommand != 0; }

bool KDXIsShiftKeyDown() { return (GetCurrentKeyModifiers() & shiftKey) != 0; }

bool KDXIsOptionKeyDown() { return (GetCurrentKeyModifiers() & optionKey) != 0 || gForceOption != 0; }

bool KDXIsControlKeyDown() { return (GetCurrentKeyModifiers() & controlKey) != 0; }

// The two force flags play no part here. A mask of 0 gives true; mask 0x0300 with only 0x0100 held
// gives false.
bool KDXIsCommandChordDown(unsigned long mask) { return (GetCurrentKeyModifiers() & mask) == mask; }

unsigned long KDXIs2ndButtonClick() { return GetCurrentEventButtonState() & 2u; }

bool KDXIsContextClick() { return KDXIs2ndButtonClick() != 0 || KDXIsControlKeyDown(); }
