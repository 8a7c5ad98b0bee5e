/*
 * Turns presses on the surface's transport keys into transport commands and shows the transport's
 * state and timecode there. VXOEuConTransport maps the id of a pressed control to a message and
 * sends it through its own EuConTransportThreadSwitcher, whose HandleMessage calls the global
 * transport or picks the bus the channel strips show. VXOEuSystemProcessor is separate: its one
 * switch goes straight to the channel-strip switcher and selects the main bus.
 */
#include "control/VXOEuConTransport.h"

#include "console/VXOGlobalTransport.h"
#include "control/ExUtils.h"
#include "control/VXOChannelStripThreadSwitcher.h"
#include "framework/KDXString.h"

EuConTransportThreadSwitcher::EuConTransportThreadSwitcher() : VXOThreadSwitcher(KDXString("TransportTS")) {}

// The receiving end of OnPrimitiveCallback's SendMessage; the message number alone decides what
// happens, and unknown numbers are ignored.
void EuConTransportThreadSwitcher::HandleMessage(long message, long, const void*) {
  VXOGlobalTransport* transport = QueryGlobalTransport();
  switch (message) {
    case kRecord: transport->Record(); break;
    case kPlay: transport->Play(); break;  // toggles
    case kStop: transport->Stop(); break;
    case kFastForward: transport->FastForward(); break;
    case kRewind: transport->FastRewind(); break;
    case kPause: transport->Pause(); break;
    case kMain: GetGlobalChannelStripThreadSwitcher()->SetTargetBusToMain(); break;
    case kSends: GetGlobalChannelStripThreadSwitcher()->SetTargetBusToSends(); break;
    default: break;
  }
}

// The switcher is made in the initialiser list, before a control exists that could call back and
// need it.
VXOEuConTransport::VXOEuConTransport() : fSwitcher(new EuConTransportThreadSwitcher) {
  SetAttribute(17, 5, 0);
  SetAttribute(27, 3, 0);
  ExUtils::InitSwitch(fStop, kStopId, 1, 1, this);
  ExUtils::InitSwitch(fRecord, kRecordId, 3, 1, this);
  ExUtils::InitSwitch(fPlay, kPlayId, 2, 1, this);
  ExUtils::InitSwitch(fFastForward, kFastForwardId, 4, 1, this);
  ExUtils::InitSwitch(fRewind, kRewindId, 5, 1, this);
  ExUtils::InitSwitch(fMainMix, kMainId, 14, 1, this);
  ExUtils::InitSwitch(fSends, kSendsId, 8, 1, this);
  ExUtils::InitSwitch(fPause, kPauseId, 6, 1, this);
  ExUtils::InitTextDisplay(fTime, kTimeId, 10, tEuString(), this);
  // Primitive 1 of each switch shows its lamp.
  for (EuControlSwitch* s : {&fStop, &fPlay, &fRecord, &fPause, &fFastForward, &fRewind})
    ExUtils::LoadSwitchValues(s->GetPrimitive(1));
}

VXOEuConTransport::~VXOEuConTransport() {
  Release();  // no callback posts to the switcher past here
  delete fSwitcher;
}

// Writes the same value to the switch and its lamp, so the two can't disagree.
void VXOEuConTransport::SetSwitchState(EuControlSwitch& control, bool on) {
  for (int32_t index : {0, 1})
    if (EuPrimitiveControl* p = control.GetPrimitive(index)) p->SetValue(on ? 1 : 0);
}

// Replaces the display's single text at index 0, then refreshes the primitive to show it.
void VXOEuConTransport::SetTimecodeDisplay(const KDXString& text) {
  if (EuPrimitiveControl* p = fTime.GetPrimitive(0)) {
    p->LoadValueAt(0, tEuString::FromUTF8(text.GetStorage()));
    p->Refresh();
  }
}

void VXOEuConTransport::OnPrimitiveCallback(int32_t event, int32_t, int32_t controlId, int32_t, int32_t,
                                            EuPrimitiveControl& primitive, int32_t valueIndex,
                                            EuPrimitiveValueRecord*) {
  if (event != kEuLibEventSet) return;
  double value = 0;
  primitive.GetValueAt(valueIndex, value);  // read, not tested: every press counts
  // Indexed by control id, so the order must follow the ids' values: id 0 sends kRecord, id 1
  // kPlay. A control added within this range needs its message at the matching place.
  static const long kMessages[8] = {
      EuConTransportThreadSwitcher::kRecord,      EuConTransportThreadSwitcher::kPlay,
      EuConTransportThreadSwitcher::kStop,        EuConTransportThreadSwitcher::kFastForward,
      EuConTransportThreadSwitcher::kRewind,      EuConTransportThreadSwitcher::kPause,
      EuConTransportThreadSwitcher::kMain,        EuConTransportThreadSwitcher::kSends};
  // Keeps the index inside the table; ids from 8 up send nothing.
  if (controlId < 0 || controlId >= 8) return;
  fSwitcher->SendMessage(kMessages[controlId], 0, nullptr);
}

// Its only switch has id 0, the id the callback tests for.
VXOEuSystemProcessor::VXOEuSystemProcessor() {
  SetAttribute(17, 7, 0);
  SetAttribute(27, 7, 0);
  SetAttribute(48, 1, 0);
  ExUtils::InitSwitch(fSwitch, 0, 20, 2, this);
}

// Called here, not left to the base class, so that the switch still exists while the processor is
// released.
VXOEuSystemProcessor::~VXOEuSystemProcessor() { Release(); }

void VXOEuSystemProcessor::OnPrimitiveCallback(int32_t event, int32_t, int32_t controlId, int32_t, int32_t,
                                               EuPrimitiveControl&, int32_t, EuPrimitiveValueRecord*) {
  if (event != kEuLibEventSet || controlId != 0) return;
  // Without a channel-strip switcher the press has no effect; Query does not make one.
  if (VXOChannelStripThreadSwitcher* s = QueryGlobalChannelStripThreadSwitcher()) s->SetTargetBusToMain();
}
