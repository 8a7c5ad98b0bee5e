// KDXMeterHistory: one meter's level over the last few seconds, drawn as a
// green band about a 0 dB centre line that scrolls leftwards on every idle.
// A click opens the "MeterHistory" menu of the interface file
// "TransientControlMenu": ranges 1 to 5 (±3 to ±36 dB over half the
// height), whether the level includes the plug-in's output gain (item 7)
// and the save-settings command (item 9). Generic parameters: 0 the gain,
// 1 the master bypass, 2 the range, 3 include gain. Time comes from the
// one clock (CFAbsoluteTime). It owns its entries and its popup; the meter
// and the parameter contexts are others'. Main thread only.
#pragma once

#include <memory>

#include "widgets/KDXWidget.h"

class KDXTransparentPopupMenuWidget;

class KDXMeterHistory : public KDXWidget {
 public:
  typedef void (*SaveSettingsCallback)(KDXMeterHistory* history, void* reference);
  struct Entry {
    Entry* next;
    double time;   // seconds
    double level;  // dB
  };

  KDXMeterHistory(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, double span);
  ~KDXMeterHistory() override;

  void SetSaveSettingsCallback(SaveSettingsCallback callback, void* reference);

  long QueryNumberOfSupportedGenericParameters() override { return 4; }
  // The base's; the data also becomes generic-parameter data 0.
  void SetGenericParameterHelper(KDXGenericParameterHelper helper, void* data) override;
  // n from 0 to 3; others nothing.
  void SetNthGenericParameterData(long n, void* data) override;
  // Stored only: the next idle redraws.
  void SetGenericParameterValue(long n, double value, int notify) override;
  // Any meter slot sets the one meter.
  void SetNthGenericMeter(long n, VXOMeterData* meter) override;
  void Draw() override;
  // The popup over the widget; true when the base reports a hit.
  bool HitTest(TWind* window, const KDXPoint& p) override;
  // Ages entries out (older than span + 0.1 s), appends the meter's level
  // now and redraws; nothing more without a meter.
  void Idle() override;
  void Read(FILE*) override {}
  void Write(FILE*) override {}

  // The scaler from the range index; an index outside 1 ... 5 keeps it.
  void UpdateRangeScaler();

  // ---- probes
  const Entry* QueryFirstEntry() const { return fHead; }
  long QueryEntryCount() const;
  long QueryRangeIndex() const { return fRangeIndex; }
  double QueryRangeScaler() const { return fRangeScaler; }
  bool QueryIncludeGain() const { return fIncludeGain; }
  // The pixel row of a level (dB) in the current bounds: clamped to the
  // top and bottom edges, not a number at the bottom.
  SInt32 RowOfLevel(double level) const;
  KDXTransparentPopupMenuWidget* QueryPopup() const { return fPopup; }

 private:
  // Choice of the popup's item, as the menu reported it.
  void HandleItem(short item);
  void Report(long n, double value);

  VXOMeterData* fMeter = nullptr;  // not owned
  bool fIncludeGain = false;
  bool fBypassed = false;
  double fGain = 1.0;
  double fRangeScaler = 1.0 / 24;
  SInt32 fRangeIndex = 4;
  double fSpan;
  double fNow = 0;
  SaveSettingsCallback fSettingsCallback = nullptr;
  void* fSettingsReference = nullptr;
  Entry* fHead = nullptr;  // owned, oldest first
  Entry* fTail = nullptr;
  KDXTransparentPopupMenuWidget* fPopup = nullptr;  // owned
  void* fParameterData[4] = {nullptr, nullptr, nullptr, nullptr};
};
