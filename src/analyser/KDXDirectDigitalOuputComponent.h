// The analyser's sound output device component ('sdev', 'DDIO', 'QVZb').
// The Sound Manager plays through it; it opens the Sound Manager's mixer
// for its output and hands each mixed buffer to the current analyser
// driver as the driver's mix buffer; when the driver has used a buffer up
// it calls InterruptRoutine, which fetches the next.
//
// The driver reads 16-bit stereo frames, so the mixer is always asked for
// 16-bit stereo: the 8-bit and mono settings are accepted and reported
// back, and the mixer converts to the driver's format.
//
// Component Manager calls come on the Sound Manager's threads;
// InterruptRoutine and what it calls run on the driver's I/O thread.
// Results: noErr, notEnoughHardwareErr (-201: an unsupported channel
// count, or no driver), siInvalidSampleSize (-226: an unsupported rate or
// sample size), memFullErr, and the Component and Sound Managers' codes.
#pragma once

#include "platform/carbon/Components.h"
#include "platform/carbon/Sound.h"

class KDXAudioDriver;

extern const ComponentDescription KDXDirectDigitalOuputDescription;

ComponentResult KDXDirectDigitalOuputComponent(ComponentParameters* params, Handle globals);

// The settings block (also the instance's reference constant).
struct KDXDirectDigitalOuputSettings {
  UnsignedFixed sampleRate;
  short sampleSize;
  short channels;
  long volume;  // left and right, 16 bits each
};

// The instance storage.
struct KDXDirectDigitalOuputGlobals {
  ComponentInstance self;
  ComponentInstance sourceComponent;  // the mixer
  SoundComponentData* sourceData;     // the mixer piece being handed out
  Handle globalsBlock;
  UInt8 settingsNotOwned;
  UInt8 settingsChanged;
  Handle settings;
  SoundComponentData outputDescription;
  UInt8 running;
  UInt8 initialised;
  KDXAudioDriver* driver;
};

// The driver's output interrupt (arg: the globals).
void InterruptRoutine(void* globals);
// A driver connected or disconnected: the next start reconfigures.
void ReInitComponent(Component component);
// A driver is going away: no open instance feeds it any more.
void KDXOutputComponentForgetDriver(KDXAudioDriver* driver);

// Set when the current driver changed since the output was configured.
extern int gCurrentDriverIsDirty;
