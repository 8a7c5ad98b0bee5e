// The driver as the kernel loads it: its personality (the units of
// Unit_Spec_ID 705698 and Unit_SW_Version 1) joins the catalogue, so that
// every such unit on the bus, now or later, gets its device; unloading
// takes the personality out and terminates the devices. It runs in the
// console's process, and in the tests that want it, on the bus the kernel
// follows. Any thread; loading twice is loading once.
#pragma once

void VXOAudioDriverLoad();
void VXOAudioDriverUnload();
