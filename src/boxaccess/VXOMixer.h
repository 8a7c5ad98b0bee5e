// The hardware mixer, bus and patchbay controls of a box: each operation
// updates the record's mirror (VXOSnapshot.h), works out what the affected
// crosspoints must carry and sends only those as code-17 tuples (code 18
// for a patchbay route). Not the console's mixer model, and nothing is read
// back from the box. Public operations take the library lock; any thread.
// Results: 0 (also when a mute or solo already held the value), -1 without
// the box, kVXOErrInvalidParameter for a bus, pair, channel or output the
// box does not have (nothing stored or sent), else the frame's result.
#pragma once

#include "boxaccess/VXODriverReference.h"

OSStatus VXOSetWideCrossPointGain(VXOConnection* connection, UInt32 box, UInt32 bus, UInt32 channel, Float64 gain);
OSStatus VXOSetSerialCrossPointGain(VXOConnection* connection, UInt32 box, UInt32 bus, UInt32 channel, Float64 gain);
OSStatus VXOSetFWCrossPointGain(VXOConnection* connection, UInt32 box, UInt32 bus, UInt32 channel, Float64 gain);
// pan 0..1, or -1 for a linked pair and -2 for a swapped one (wide layout).
OSStatus VXOSetWideStereoCrossPointGain(VXOConnection* connection, UInt32 box, UInt32 busPair, UInt32 channel,
                                        Float64 gain, Float64 pan);
OSStatus VXOSetSerialStereoCrossPointGain(VXOConnection* connection, UInt32 box, UInt32 busPair, UInt32 channel,
                                          Float64 gain, Float64 pan);
OSStatus VXOSetFWStereoCrossPointGain(VXOConnection* connection, UInt32 box, UInt32 busPair, UInt32 channel,
                                      Float64 gain);
OSStatus VXOSetBusMasterGain(VXOConnection* connection, UInt32 box, UInt32 bus, Float64 gain);
OSStatus VXOSetStereoBusMasterGain(VXOConnection* connection, UInt32 box, UInt32 busPair, Float64 gain);
OSStatus VXOSetBusMute(VXOConnection* connection, UInt32 box, UInt32 bus, UInt32 mute);
OSStatus VXOSetStereoBusMute(VXOConnection* connection, UInt32 box, UInt32 busPair, UInt32 mute);
OSStatus VXOSetMixerMute(VXOConnection* connection, UInt32 box, UInt32 bus, UInt32 channel, UInt32 mute);
OSStatus VXOSetStereoMixerMute(VXOConnection* connection, UInt32 box, UInt32 busPair, UInt32 channel, UInt32 mute);
OSStatus VXOSetMixerSolo(VXOConnection* connection, UInt32 box, UInt32 bus, UInt32 channel, UInt32 solo);
OSStatus VXOSetStereoMixerSolo(VXOConnection* connection, UInt32 box, UInt32 busPair, UInt32 channel, UInt32 solo);
OSStatus VXOSetOuptutPatchbayRoute(VXOConnection* connection, UInt32 box, UInt32 output, UInt32 source);

// While a box's mixer sends are held (holds nest), the mixer operations
// above update the mirror and answer 0 but send nothing: the console tells
// the mirror a state the box already holds. Patchbay routes still go out.
// -1 without the box; a release without a hold does nothing.
OSStatus VXOHoldMixerSends(VXOConnection* connection, UInt32 box);
OSStatus VXOReleaseMixerSends(VXOConnection* connection, UInt32 box);

// The solo helpers (record level, lock held): store the solo and write the
// tuples it makes audible or silent into tuples (room for 2 x 52 words);
// the result is the number of tuples, 0 when the solo already held.
UInt32 VXOWideSetMixerSoloHelper(VXODriverReference* record, UInt32 bus, UInt32 channel, UInt32 solo,
                                 UInt32* tuples);
UInt32 VXOSetMixerSoloHelper(VXODriverReference* record, UInt32 bus, UInt32 channel, UInt32 solo, UInt32* tuples);
constexpr UInt32 kVXOSoloTupleWords = 2 * kVXOWideMixerChannels;
