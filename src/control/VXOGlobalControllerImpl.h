// The link to up to four control-surface units and what the console makes of
// them. Each unit slot has its own MIDI source and destination (the 'midi'
// preferences 'csc0'-'csc3' and 'cso0'-'cso3'); the units that have a
// source are laid side by side as one row of surface strips 0 to 8N - 1,
// the last connected slot on the left, and surface strip s shows console
// strip s + the bank offset. The surface works either on the mixer window
// (the main mixer, or the sends window in the sends mode) or on one box's
// hardware mix as the console window shows it.
//
// The units' handlers run on the MIDI read threads and only pack each
// message into one word for the main thread (the unit's switcher); the
// device id a unit announces is learned there. Everything else is main
// thread only.
#pragma once

#include <array>
#include <atomic>
#include <memory>

#include "console/VXOGlobalController.h"
#include "control/KDXMidiFormatter.h"
#include "control/KDXMidiMessageHandler.h"
#include "framework/KDXCommandKeyServer.h"
#include "framework/KDXTimer.h"
#include "framework/VXOThreadSwitcher.h"
#include "platform/carbon/CarbonEvents.h"

class KDXMidiParser;
class KDXMixerPaneWindow;
class KDXVXOConsoleWindow;
class KDXString;
class VXOGlobalControllerImpl;

// The words a unit's handler hands to the main thread: the kind in bits
// 24 to 31, its values below.
enum VXOUnitWordKind : long {
  kUnitButton = 0,
  kUnitRelease = 1,
  kUnitVPot = 2,
  kUnitFader = 3,
  kUnitController46 = 4,
  kUnitJog = 5,
};

// A unit's main-thread side: its words, and the surface strip of its first
// strip.
class VXOMackieControllerThreadSwitcher : public VXOThreadSwitcher {
 public:
  explicit VXOMackieControllerThreadSwitcher(VXOGlobalControllerImpl* controller);
  void HandleMessage(long message, long length, const void* bytes) override;
  void HandleButtonPress(long note);
  // Channel 8 is the master fader; channels 9 to 15 belong to no fader.
  void HandleFaderMessage(long channel, long position);

  void SetStripOffset(long offset) { fStripOffset = offset; }
  long QueryStripOffset() const { return fStripOffset; }

 private:
  VXOGlobalControllerImpl* fController;
  long fStripOffset = 0;
};

// A unit's receiver (MIDI read thread).
class KDXMackieControlMIDIHandler : public KDXMidiMessageHandler {
 public:
  static constexpr long kMainUnitId = 0x14;
  explicit KDXMackieControlMIDIHandler(VXOGlobalControllerImpl* controller) : fSwitcher(controller) {}

  void DoNoteOn(long channel, double note, double velocity) override;
  void DoNoteOff(long channel, double note, double velocity) override;
  void DoController(long channel, long controller, double value) override;
  void DoPitchWheel(long channel, double value) override;
  // A message starting 00 00 66 teaches the unit's device id.
  void DoSysex(long length, unsigned char* bytes) override;

  long QueryDeviceId() const { return fDeviceId.load(std::memory_order_relaxed); }
  VXOMackieControllerThreadSwitcher& QuerySwitcher() { return fSwitcher; }

 private:
  void Send(long kind, long value) { fSwitcher.SendMessage((kind << 24) | (value & 0xFFFFFF), 0, nullptr); }

  VXOMackieControllerThreadSwitcher fSwitcher;
  std::atomic<long> fDeviceId{kMainUnitId};
};

class VXOControllerMeterTimer : public KDXCarbonEventTimer {
 public:
  explicit VXOControllerMeterTimer(VXOGlobalControllerImpl* controller)
      : KDXCarbonEventTimer(0.1, 0.1), fController(controller) {}
  void HandleTimerEvent() override;

 private:
  VXOGlobalControllerImpl* fController;
};

// The eight global keys (Control, Option and Shift with 1 to 8).
class KDXGlobalControllerCommand : public KDXCommandKey {
 public:
  KDXGlobalControllerCommand(VXOGlobalControllerImpl* controller, UInt8 key, UInt32 commandId, const char* name);

 protected:
  VXOGlobalControllerImpl* fController;
};

class VXOGlobalControllerImpl : public VXOGlobalController {
 public:
  static constexpr long kUnitSlots = 4;
  static constexpr long kStripsPerUnit = 8;

  // Makes the command keys, the activation handler, the meter timer and
  // the units' MIDI objects, then connects the stored units.
  VXOGlobalControllerImpl();
  ~VXOGlobalControllerImpl() override;
  VXOGlobalControllerImpl(const VXOGlobalControllerImpl&) = delete;
  VXOGlobalControllerImpl& operator=(const VXOGlobalControllerImpl&) = delete;

  // ---- the link
  // Connects the slots with a stored source ('cena' 0: disconnects all),
  // asks the units for their ids, sets their meter modes and lays them out;
  // waits 50 ms twice on the clock.
  void ConnectControllers() override;
  // Blanks every surface strip, then disconnects all four slots.
  void DisconnectControllers();
  void ScanAttachedUnits();
  void SetUseControlSurfaceInBackground(bool on) override { fUseInBackground = on; }
  void InformInForeground(bool foreground);
  // A MIDI endpoint came: the stored units are connected again and shown,
  // unless they are let go in the background.
  void ConnectStoredUnits();
  static OSStatus HandleApplicationEvent(EventHandlerCallRef callRef, EventRef event, void* controller);
  // The formatter of surface strip's unit, strip and deviceId turned into
  // the unit's local strip and id; null off the surface.
  KDXMidiFormatter* MapToCSUnit(long& strip, long& deviceId);

  // ---- the surface's outputs, by surface strip
  void UpdateControlSurfacePhysicalChannelRecordEnable(long strip, bool on) override;
  void UpdateControlSurfacePhysicalChannelSolo(long strip, bool on) override;
  void UpdateControlSurfacePhysicalChannelMute(long strip, bool on) override;
  void UpdateControlSurfacePhysicalChannelSelect(long strip, bool on) override;
  void UpdateControlSurfacePhysicalMixFader(long strip, double gain) override;
  void UpdateControlSurfacePhysicalMeter(long strip, double level);
  void UpdateControlSurfacePhysicalMixPanVPot(long strip, double pan, bool valid);
  void UpdateControlSurfacePhysicalMixPanReadout(long strip, double pan, bool valid);
  void UpdateControlSurfacePhysicalMixPan(long strip, double pan, bool valid) override;
  void UpdateControlSurfacePhysicalGainVPot(long strip, double fraction);
  void UpdateControlSurfacePhysicalGainReadout(long strip, double dB, bool valid);
  // At most six characters (blanks, then vowels from the start, then the
  // end go) padded to seven; bytes beyond 7-bit show as "?".
  void UpdateControlSurfaceChannelText(long line, long strip, const KDXString& text);
  // The main unit's mode LEDs, and its two-digit display (-1: blank),
  // which also shows or hides the sends window.
  void UpdateModeIndication();
  void UpdateAssignmentDisplay(long value);
  void UpdateMasterFader(double gain);

  // ---- the console window's echoes (box numbers, mix buses, channels)
  void UpdateControlSurfaceMixFader(long box, long bus, long channel, double gain) override;
  void UpdateControlSurfaceMixPan(long box, long bus, long channel, double pan) override;
  void UpdateControlSurfaceMixMasterFader(long box, long bus, double gain) override;
  void UpdateControlSurfaceMixChannelSolo(long box, long bus, long channel, bool on) override;
  void UpdateControlSurfaceMixChannelMute(long box, long bus, long channel, bool on) override;
  void UpdateControlSurfaceInputGainReadout(long box, long channel, double dB) override;
  void UpdateControlSurfaceInputGainVPot(long box, long channel, double fraction) override;
  void UpdateControlSurfaceOutputGainReadout(long box, long channel, double dB) override;
  void UpdateControlSurfaceOutputGainVPot(long box, long channel, double fraction) override;
  void SelectMixBusFromUI(long bus) override { fSelectedBus = bus; }
  void SelectBoxFromUI(long box) override { fSelectedBox = box; }

  // ---- the surface's controls, by surface strip
  void RecordArmButton(long strip);
  void SoloButton(long strip);
  void MuteButton(long strip);
  void SelectButton(long strip);
  void VPotButton(long strip);
  void AssignableButton(long n);
  void BankDownSelectButton();
  void BankUpSelectButton();
  void ShiftBy(long delta);
  void SelectPanMode();
  void ToggleTarget();
  // Virtual so that a test can record what the units' words become.
  virtual void Fader(long strip, long position);
  virtual void MasterFader(long position);
  virtual void VPot(long strip, bool counterClockwise, long steps);
  void Jog(bool counterClockwise, long steps);

  void RefreshSurface() override;
  void RefreshPhysicalVPot(long strip);
  void RefreshPhysicalInputGain(long strip) override;
  void RefreshMeters();

  // The 14-bit fader position of a gain and back (the bottom is -90 dB).
  static long FaderPositionOfGain(double gain);
  static double GainOfFaderPosition(long position);

  // ---- state (tests read it)
  long QueryConnectedUnits() const { return fConnectedUnits; }
  long QueryBankOffset() const { return fBankOffset; }
  long QueryVPotMode() const { return fVPotMode; }
  bool QueryTargetIsMixer() const { return fTargetIsMixer != 0; }
  KDXMackieControlMIDIHandler* QueryHandler(long slot) const { return fHandlers[slot].get(); }
  KDXMidiParser* QueryParser(long slot) const { return fParsers[slot].get(); }

 private:
  void InitializeMidiControllers();
  long SurfaceStrips() const { return fConnectedUnits * kStripsPerUnit; }
  KDXMidiFormatter* MainUnit() const { return fFormatters[0].get(); }
  long MainUnitId() const { return fHandlers[0]->QueryDeviceId(); }
  void SendText(KDXMidiFormatter* formatter, long deviceId, long position, const char* seven);
  KDXMixerPaneWindow* CurrentMixerWindow() const;
  // The model index of the selected box, -1 without one.
  long SelectedUnit() const;
  // The console window with the selected box's unit; null when either is
  // missing, so that nothing reaches the window for no box.
  KDXVXOConsoleWindow* ConsoleTarget(long& unit) const;
  // Whether a console-window echo of box (and bus) is shown.
  bool ShowsBox(long box) const;
  bool ShowsBus(long box, long bus) const { return ShowsBox(box) && bus == fSelectedBus; }
  void SetBankOffset(long offset);

  std::unique_ptr<VXOControllerMeterTimer> fMeterTimer;
  long fConnectedUnits = 0;
  // The slots with a source, in slot order (the first fConnectedUnits).
  std::array<long, kUnitSlots> fConnectedSlots{};
  std::array<std::unique_ptr<KDXMidiFormatter>, kUnitSlots> fFormatters;
  std::array<std::unique_ptr<KDXMidiParser>, kUnitSlots> fParsers;
  std::array<std::unique_ptr<KDXMackieControlMIDIHandler>, kUnitSlots> fHandlers;
  long fBankOffset = 0;
  long fSelectedBus = 0;
  long fSelectedBox = 0;
  long fTargetIsMixer = 1;
  long fMixerWindowIndex = 0;
  long fPreviousMixerWindowIndex = 0;
  long fVPotMode = 2;
  bool fUseInBackground = true;  // main sets it from the preferences
  bool fInForeground = true;
  EventHandlerRef fApplicationHandler = nullptr;
  std::array<std::unique_ptr<KDXGlobalControllerCommand>, 8> fCommands;
};

// Makes the one controller on the first call and registers it as the
// console's (QueryGlobalController); before the transport.
VXOGlobalControllerImpl* VXOInstallGlobalController();
// A MIDI endpoint was made: the registered controller and transport
// connect their stored ports again (stored indexes name endpoints that
// may not have existed when they were made). Main thread.
void VXOConnectStoredControlPorts();
