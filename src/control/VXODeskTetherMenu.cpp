#include "control/VXODeskTether.h"

// No status bar on this desktop yet: plug-in mode works without its item.
void InitDeskTetherMenu() {}
void RemoveDeskTetherMenu() {}
