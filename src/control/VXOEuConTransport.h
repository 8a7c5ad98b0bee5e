// The EuCon processors of the transport section and of the system. The
// transport shows the global transport's state (main thread) with its
// play, stop, record, pause and wind switches and time display, and hands
// surface presses to the main thread through "TransportTS"; its two focus
// switches and the system processor's switch move the surface between the
// main mix and the sends through the channel-strip thread switcher.
#pragma once

#include "framework/VXOThreadSwitcher.h"
#include "platform/eucon/EuCon.h"

class KDXString;

class EuConTransportThreadSwitcher : public VXOThreadSwitcher {
 public:
  enum : long { kRecord = 0, kPlay = 1, kStop = 2, kFastForward = 3, kRewind = 4, kMain = 5, kSends = 6, kPause = 7 };
  // Named "TransportTS".
  EuConTransportThreadSwitcher();
  // On the main thread: the global transport, or the target switch.
  void HandleMessage(long message, long length, const void* bytes) override;
};

class VXOEuConTransport : public EuProcessor {
 public:
  enum : int32_t {
    kRecordId = 0, kPlayId = 1, kStopId = 2, kFastForwardId = 3, kRewindId = 4, kPauseId = 5, kMainId = 6,
    kSendsId = 7, kTimeId = 8,
  };
  VXOEuConTransport();
  ~VXOEuConTransport() override;

  void SetPlay(bool on) { SetSwitchState(fPlay, on); }
  void SetStop(bool on) { SetSwitchState(fStop, on); }
  void SetRecord(bool on) { SetSwitchState(fRecord, on); }
  void SetPause(bool on) { SetSwitchState(fPause, on); }
  void SetFastForward(bool on) { SetSwitchState(fFastForward, on); }
  void SetFastRewind(bool on) { SetSwitchState(fRewind, on); }
  // The time display's text.
  void SetTimecodeDisplay(const KDXString& text);

  void OnPrimitiveCallback(int32_t event, int32_t identifier, int32_t controlId, int32_t memberId,
                           int32_t primitiveIndex, EuPrimitiveControl& primitive, int32_t valueIndex,
                           EuPrimitiveValueRecord* record) override;

 private:
  static void SetSwitchState(EuControlSwitch& control, bool on);

  EuControlSwitch fStop, fPlay, fRecord, fPause, fFastForward, fRewind;
  EuControlTextDisplay fTime;
  EuControlSwitch fMainMix, fSends;
  EuConTransportThreadSwitcher* fSwitcher;  // owned
};

class VXOEuSystemProcessor : public EuProcessor {
 public:
  VXOEuSystemProcessor();
  ~VXOEuSystemProcessor() override;
  // The switch returns the surface to the main mixer window.
  void OnPrimitiveCallback(int32_t event, int32_t identifier, int32_t controlId, int32_t memberId,
                           int32_t primitiveIndex, EuPrimitiveControl& primitive, int32_t valueIndex,
                           EuPrimitiveValueRecord* record) override;

 private:
  EuControlSwitch fSwitch;
};
