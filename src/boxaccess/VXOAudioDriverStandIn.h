// The audio driver's place in this process until the driver itself is
// here: a stand-in that publishes an audio device for every box on the bus
// and programs clock source and rate as the driver does, from the shared
// clock-source table. Start and stop on the main thread.
#pragma once

#include "platform/coreaudio/SimAudioDriverStandIn.h"

// How the driver programs a position of a box type's list on a box with
// that 7k card; false for a position outside the list.
bool VXOClockProgramAt(UInt32 boxType, UInt32 cardType, UInt32 position, vxo::coreaudio::ClockProgram* program);

// Starts the stand-in on the bus the registry follows (once); stopping
// withdraws its devices.
void VXOStartAudioDriverStandIn();
void VXOStopAudioDriverStandIn();
