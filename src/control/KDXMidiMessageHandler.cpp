/*
 * Writes a line of debug text for each MIDI message it is handed, at level 0. Some messages also
 * name the source, which SourceName finds by going from the handler's parser to its manager and
 * asking for the endpoint's name. That text lives in a buffer shared by the handler's calls.
 */
#include "control/KDXMidiMessageHandler.h"

#include <cstring>

#include "control/KDXMidiManager.h"
#include "control/KDXMidiParser.h"
#include "framework/KDXDebug.h"
#include "framework/KDXString.h"

// The result points into the member buffer and holds until the next call overwrites it. Without a
// parser or a manager it is an empty string, so the log line then ends after "from".
const char* KDXLoggingMidiMessageHandler::SourceName() {
  fSourceName[0] = '\0';
  KDXMidiParser* parser = QueryParser();
  KDXMidiManager* manager = parser != nullptr ? parser->QueryManager() : nullptr;
  if (manager == nullptr) return fSourceName;
  // Starts empty because the manager leaves the name untouched when there is no endpoint.
  KDXString name("");
  manager->QuerySourceName(parser->QuerySource(), name);
  // A name that does not fit is cut to one byte less than the buffer.
  if (name.GetStorage() != nullptr) std::strncpy(fSourceName, name.GetStorage(), sizeof fSourceName - 1);
  return fSourceName;
}

void KDXLoggingMidiMessageHandler::DoMIDIClock() { VXO_dprintf_level(0, "Got MIDI Clock"); }
void KDXLoggingMidiMessageHandler::DoMIDITick() { VXO_dprintf_level(0, "Got MIDI Tick"); }
void KDXLoggingMidiMessageHandler::DoMIDIStart() { VXO_dprintf_level(0, "Got MIDI Start"); }
void KDXLoggingMidiMessageHandler::DoMIDIContinue() { VXO_dprintf_level(0, "Got MIDI Continue"); }
void KDXLoggingMidiMessageHandler::DoMIDIStop() { VXO_dprintf_level(0, "Got MIDI Stop"); }
void KDXLoggingMidiMessageHandler::DoMIDIActiveSense() { VXO_dprintf_level(0, "Got MIDI Active Sensing"); }
void KDXLoggingMidiMessageHandler::DoMIDIReset() { VXO_dprintf_level(0, "Got MIDI Reset"); }
void KDXLoggingMidiMessageHandler::DoMIDITuneRequest() { VXO_dprintf_level(0, "Got MIDI Tune Request"); }

// The casts to int match %d, since a long passed through variable arguments would not.
void KDXLoggingMidiMessageHandler::DoNoteOff(long channel, double note, double velocity) {
  VXO_dprintf_level(0, "Got MIDI Note Off (%d) %g, %g", int(channel), note, velocity);
}
void KDXLoggingMidiMessageHandler::DoNoteOn(long channel, double note, double velocity) {
  VXO_dprintf_level(0, "Got MIDI Note On (%d) %g, %g from %s", int(channel), note, velocity, SourceName());
}
void KDXLoggingMidiMessageHandler::DoAftertouch(long channel, double note, double pressure) {
  VXO_dprintf_level(0, "Got MIDI Aftertouch (%d) %g, %g from %s", int(channel), note, pressure, SourceName());
}
void KDXLoggingMidiMessageHandler::DoController(long channel, long controller, double value) {
  VXO_dprintf_level(0, "Got MIDI Controller (%d) %d, %g from %s", int(channel), int(controller), value, SourceName());
}
void KDXLoggingMidiMessageHandler::DoProgramChange(long channel, long program) {
  VXO_dprintf_level(0, "Got MIDI Program Change (%d) %d", int(channel), int(program));
}
// Shares the label of DoAftertouch; this one prints a single value and no source, as the pressure
// applies to the whole channel.
void KDXLoggingMidiMessageHandler::DoChannelPressure(long channel, double pressure) {
  VXO_dprintf_level(0, "Got MIDI Aftertouch (%d) %g", int(channel), pressure);
}
void KDXLoggingMidiMessageHandler::DoPitchWheel(long channel, double value) {
  VXO_dprintf_level(0, "Got MIDI Pitchwheel (%d) %g", int(channel), value);
}
void KDXLoggingMidiMessageHandler::DoFineController(long channel, long controller, double value) {
  VXO_dprintf_level(0, "Got MIDI Fine Controller (%d) %d, %g", int(channel), int(controller), value);
}
