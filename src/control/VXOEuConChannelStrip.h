// The EuCon processor of one mixer strip: a fader on the shared 1024-step
// dB table, a pan knob whose push toggles phase invert, a trim knob, mute,
// solo and record-enable, a multi-channel meter, name, number and format
// displays and the sends and main-mix focus switches. The console sets its
// values on the main thread; surface actions arrive on the library's
// thread and are posted to the channel-strip thread switcher.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/eucon/EuCon.h"

// One row of the shared fader table: the dB value and its three labels.
struct VXOEuConFaderRow {
  double dB;
  tEuString shortLabel, mediumLabel, longLabel;
};
// The 1024 rows: 0 to 5 "Mute" at -144.5 dB, then steps that narrow
// towards 0 dB and end at +12.
extern const std::array<VXOEuConFaderRow, 1024> eFaderTable;

class VXOEuConChannelStrip : public EuProcessor {
 public:
  // Controls, by id.
  enum : int32_t {
    kFaderId = 0, kRecordId = 1, kSoloId = 2, kNameId = 3, kNumberId = 4, kFormatId = 5, kMeterId = 6,
    kInputSetId = 7, kPanSetId = 8, kAuxSendFocusId = 9, kMixFocusId = 10,
  };
  static constexpr int32_t kNoMember = -1;
  // The fader's dB where a gain of 0 (or less) is shown: the table's "Mute".
  static constexpr double kMuteDB = -144.5;

  // Main thread; makes the channel-strip thread switcher on first use.
  VXOEuConChannelStrip(const tEuString& name, int32_t position);
  ~VXOEuConChannelStrip() override;

  // ---- console to surface (main thread)
  // Ignored while the surface's fader is touched (primitive 1).
  void DawSetFader(double gain);
  void DawSetPan(double pan);
  void DawSetMute(bool on);
  void DawSetPhase(bool on);
  void DawSetSolo(bool on);
  void DawSetRecordEnable(bool on);
  void DawSetGain(double gain);
  void DawSetMeter(int32_t channel, float dB);
  void SetStripName(const tEuString& name);
  void SetStripColor(uint16_t red, uint16_t green, uint16_t blue);
  void EnablePan(bool on);
  // The trim knob shows a range of gain factors in half-dB steps; it is
  // hidden unless shown and the range is finite and positive with 1 to
  // 65535 steps.
  void SetTrimParameters(bool shown, double minimum, double maximum, double current);
  void SetChannelMeterWidth(int32_t width);
  int32_t QueryMeterWidth() const { return fMeterWidth; }
  int32_t QueryPosition() const { return fPosition; }
  bool QueryTrimShown() const { return fTrimShown; }

  // ---- surface to console (library thread)
  void OnPrimitiveCallback(int32_t event, int32_t identifier, int32_t controlId, int32_t memberId,
                           int32_t primitiveIndex, EuPrimitiveControl& primitive, int32_t valueIndex,
                           EuPrimitiveValueRecord* record) override;

  // The shared table, built once a process and kept in the table manager
  // as "VXOEuControlFader"; a second call does nothing.
  static void InitializeSharedTable();
  static EuPrimitiveTable* mpSharedTable;

  // The pan label of a value index of the pan knob's 201: "-0-" in the
  // middle, "L%.1f"/"R%.1f" (or "%.0f" for the knob's own labels) away from it.
  static tEuString PanLabel(double v, bool oneDecimal);

 private:
  void InitInputKnobset();
  void SurfSetFader(EuPrimitiveControl& primitive, int32_t index);
  void SurfSetMute(EuPrimitiveControl& primitive, int32_t index);
  void SurfSetPhase(EuPrimitiveControl& primitive, int32_t index);
  void SurfSetAuxSendFocus(EuPrimitiveControl& primitive);
  void SurfSetPanVal(EuPrimitiveValueRecord* record);
  void Post(long message, double value);

  EuControlFader fFader;
  EuControlTextDisplay fNameDisplay, fFormatDisplay, fNumberDisplay;
  EuControlMultiMeter fMeter;
  int32_t fMeterWidth = 1;
  bool fTrimShown = false;
  EuControlKnobCellArray fInputSet;
  EuControlSwitch fRecord, fSolo;
  bool fPanShown = false;
  EuControlKnobCellArray fPanSet;
  EuControlKnobCell fPanCell;
  std::atomic<int32_t> fPanMemberId{kNoMember};  // read on the library thread
  EuControlSwitch fAuxSendFocus, fMixFocus;
  EuControlKnobCell fTrimCell;
  std::atomic<int32_t> fTrimMemberId{kNoMember};
  int32_t fPosition = 0;
  // Made at construction, so that the library's thread only reads them.
  EuPrimitiveControl* fMuteIndicator = nullptr;   // fader primitive 8
  EuPrimitiveControl* fPhaseIndicator = nullptr;  // pan cell primitive 9
};
