/*
 * Keeps one mixer strip on the control surface in step with the console. The DawSet methods write
 * console values into the primitives of the strip's controls; OnPrimitiveCallback takes the
 * surface's actions, converts them where needed and posts them with the strip's position to the
 * channel-strip thread switcher. Faders share one table of dB values and labels, built at static
 * initialisation and registered by InitializeSharedTable, which has to run before a strip is
 * constructed if its fader is to get it. The pan and trim knobs can leave and rejoin their arrays,
 * so their actions are matched by member id.
 */
#include "control/VXOEuConChannelStrip.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "control/ExUtils.h"
#include "control/VXOChannelStripThreadSwitcher.h"

// Also the sign that the table is registered: the constructor asks the table manager for it only
// when this is not null.
EuPrimitiveTable* VXOEuConChannelStrip::mpSharedTable = nullptr;

namespace {

const tEuString kSharedTableName(L"VXOEuControlFader");
constexpr int32_t kPanSteps = 200;  // 201 values from 0 to 1
constexpr int32_t kMaxTrimValues = 65535;

// The dB value of a fader step before rounding, in pieces that meet without a jump back: row 16 is
// -84, row 32 is -72, row 128 is -40 and row 464 is -12. Steps shrink from 1/3 dB to 1/22 dB on
// the way up; 0 dB falls on row 728 (464 + 12 * 22), and the last 32 rows all stay at +12.
double FormulaDB(int i) {
  static const double kFirst[4] = {-100, -98, -96, -92};
  if (i < 6) return VXOEuConChannelStrip::kMuteDB;
  if (i < 10) return kFirst[i - 6];
  if (i < 16) return -90 + (i - 10);
  if (i < 32) return -84 + (i - 16) * 0.75;
  if (i < 128) return -72 + (i - 32) / 3.0;
  if (i < 464) return -40 + (i - 128) / 12.0;
  if (i < 992) return -12 + (i - 464) / 22.0;
  return 12;
}

// Thousandths of a dB, halves away from zero; exact, as every multiple of
// 1/16 dB is a multiple of 0.0625 = 62.5 thousandths.
long long Thousandths(double dB) {
  // Thirds of a dB fall between sixteenths: row 33 is -71.667 dB or -1146.67 sixteenths, which
  // rounds to -1147, then to -71687.5 and at last -71688 thousandths.
  const double sixteenths = std::round(dB * 16);
  const double m = sixteenths * 62.5;
  return m < 0 ? -(long long)(std::floor(-m + 0.5)) : (long long)(std::floor(m + 0.5));
}

// The value in thousandths, rounded half away from zero to `decimals`.
std::string Label(long long m, int decimals) {
  // With two decimals factor is 10 and unit is 100, so -71688 gives n = 7169 and the text
  // "-71.69". The sign comes from m because n is a magnitude; zero gets no sign.
  long long factor = 1;
  for (int i = decimals; i < 3; ++i) factor *= 10;
  const long long n = (std::llabs(m) + factor / 2) / factor;
  long long unit = 1;
  for (int i = 0; i < decimals; ++i) unit *= 10;
  char text[32];
  const char* sign = m < 0 ? "-" : m > 0 ? "+" : "";
  if (decimals == 0)
    std::snprintf(text, sizeof text, "%s%lld", sign, n);
  else
    std::snprintf(text, sizeof text, "%s%lld.%0*lld", sign, n / unit, decimals, n % unit);
  return text;
}

// Builds the rows from FormulaDB. The stored dB is the rounded value, so the number a fader step
// yields and the labels beside it come from the same thousandths.
std::array<VXOEuConFaderRow, 1024> BuildFaderTable() {
  std::array<VXOEuConFaderRow, 1024> rows;
  for (int i = 0; i < 1024; ++i) {
    VXOEuConFaderRow& row = rows[size_t(i)];
    if (i < 6) {
      row = {VXOEuConChannelStrip::kMuteDB, L"Mute", L"Mute", L"Mute"};
      continue;
    }
    const long long m = Thousandths(FormulaDB(i));
    row.dB = double(m) / 1000.0;
    const long long magnitude = std::llabs(m);
    // Fewer decimals as the number grows keep the short label short: "-9.50", "-71.7", "-100".
    const std::string shortText = Label(m, magnitude < 10000 ? 2 : magnitude < 100000 ? 1 : 0);
    const std::string medium = Label(m, 2);
    row.shortLabel = tEuString::FromUTF8(shortText.c_str());
    row.mediumLabel = tEuString::FromUTF8(medium.c_str());
    row.longLabel = tEuString::FromUTF8((medium + " dB").c_str());
  }
  return rows;
}

// Gives minus infinity for 0 and NaN below it, so callers test for a positive gain first.
double GainDB(double gain) { return 20.0 * std::log10(gain); }

}  // namespace

// Filled during static initialisation, so static initialisers in other source files can't rely on
// its rows being there.
const std::array<VXOEuConFaderRow, 1024> eFaderTable = BuildFaderTable();

// Scales the distance from the middle to 0 to 100 per side: 0.25 gives "L50" or "L50.0", 1 gives
// "R100". The exact comparison with 0.5 holds for index 100 of the knob, as 100 / 200 is exactly
// 0.5.
tEuString VXOEuConChannelStrip::PanLabel(double v, bool oneDecimal) {
  if (v == 0.5) return tEuString(L"-0-");
  char text[32];
  const bool left = v < 0.5;
  std::snprintf(text, sizeof text, oneDecimal ? "%c%.1f" : "%c%.0f", left ? 'L' : 'R',
                left ? (0.5 - v) * 200 : (v - 0.5) * 200);
  return tEuString::FromUTF8(text);
}

// Copies eFaderTable row by row into a library table, then registers it under the name the
// constructor looks up. The pointer is set before the table is filled, so the call must be
// finished before strips are built.
void VXOEuConChannelStrip::InitializeSharedTable() {
  if (mpSharedTable != nullptr) return;
  mpSharedTable = new EuPrimitiveTable;  // lives to the end of the process
  mpSharedTable->Initialize(kEuLibFloats, 1024);
  for (int32_t i = 0; i < 1024; ++i) {
    const VXOEuConFaderRow& row = eFaderTable[size_t(i)];
    mpSharedTable->LoadValueAt(i, row.dB, 2);
    mpSharedTable->LoadValueAt(i, row.shortLabel, row.mediumLabel, row.longLabel);
  }
  EuTableManager::GetInstance().AddTable(kSharedTableName, mpSharedTable);
}

// Position counts from 0. The number display and the persistence id use position + 1, so the first
// strip is "1", while attribute 47 and the posted messages keep the position itself.
VXOEuConChannelStrip::VXOEuConChannelStrip(const tEuString& name, int32_t position) : fPosition(position) {
  GetGlobalChannelStripThreadSwitcher();  // made here, on the main thread
  SetAttribute(17, 0, 0);
  SetAttribute(27, 2, 0);
  ExUtils::InitSwitch(fAuxSendFocus, kAuxSendFocusId, 35, 0, this);
  ExUtils::InitSwitch(fMixFocus, kMixFocusId, 38, 2, this);
  EuPrimitiveTable* table =
      mpSharedTable != nullptr ? EuTableManager::GetInstance().GetTable(kSharedTableName) : nullptr;
  ExUtils::InitFader(fFader, kFaderId, this, table);
  // Kept as a pointer so that SurfSetMute can light the indicator from the library's thread
  // without looking up the primitive.
  fMuteIndicator = fFader.GetPrimitive(8);
  ExUtils::LoadSwitchValues(fMuteIndicator);
  ExUtils::InitSwitch(fRecord, kRecordId, 12, 1, this);
  ExUtils::InitSwitch(fSolo, kSoloId, 9, 1, this);
  // Primitive 1 of each switch is its indicator.
  ExUtils::LoadSwitchValues(fRecord.GetPrimitive(1));
  ExUtils::LoadSwitchValues(fSolo.GetPrimitive(1));
  ExUtils::InitTextDisplay(fNameDisplay, kNameId, 1, name, this);
  char number[32];
  std::snprintf(number, sizeof number, "%d", int(position + 1));
  const tEuString numberText = tEuString::FromUTF8(number);
  ExUtils::InitTextDisplay(fNumberDisplay, kNumberId, 4, numberText, this);
  ExUtils::InitTextDisplay(fFormatDisplay, kFormatId, 5, tEuString(L"Mono"), this);
  SetPersistenceId(numberText);
  SetAttribute(44, tEuString(L"Audio"), 0);
  SetAttribute(47, position, 0);
  fMeterWidth = 1;
  ExUtils::InitMeter(fMeter, kMeterId, this);
  InitInputKnobset();
}

// Release comes first, while the controls and the member ids that a callback reads still exist.
VXOEuConChannelStrip::~VXOEuConChannelStrip() { Release(); }

// Puts the pan and trim cells into their arrays and records their member ids and shown flags, the
// state from which EnablePan and SetTrimParameters go on.
void VXOEuConChannelStrip::InitInputKnobset() {
  ExUtils::InitKnobCellArray(fPanSet, kPanSetId, 27, this);
  if (EuPrimitiveKnob* pan = fPanCell.GetPrimitive(0)) {
    ExUtils::LoadFloats(pan, kPanSteps + 1, 0.0, 1.0);
    // One label per value: index 0 reads "L100", 50 "L50", 100 "-0-" and 200 "R100".
    for (int32_t i = 0; i <= kPanSteps; ++i) pan->LoadValueAt(i, PanLabel(double(i) / kPanSteps, false));
    pan->SetPositionRingMode(5);
  }
  ExUtils::LoadText(fPanCell.GetPrimitive(3), tEuString(L"Pan"));
  if (EuPrimitiveSwitch* push = fPanCell.GetPrimitive(8)) {
    ExUtils::LoadSwitchValues(push);
    push->SetSwitchMode(1);
  }
  fPhaseIndicator = fPanCell.GetPrimitive(9);
  ExUtils::LoadSwitchValues(fPhaseIndicator);
  fPanMemberId = fPanSet.PushBack(&fPanCell);
  fPanSet.Thaw();
  fPanShown = true;

  ExUtils::InitKnobCellArray(fInputSet, kInputSetId, 25, this);
  // 201 values over 100 dB make half-dB steps, the same spacing SetTrimParameters works out for
  // later ranges.
  ExUtils::LoadFloats(fTrimCell.GetPrimitive(0), 201, -20.0, 80.0);
  if (EuPrimitiveControl* label = fTrimCell.GetPrimitive(3)) {
    label->Initialize(kEuLibTexts, 1);
    label->LoadValueAt(0, tEuString(L"Gain"), tEuString(L"Mic Gain"), tEuString(L"Mic Gain"));
  }
  fTrimMemberId = fInputSet.PushBack(&fTrimCell);
  fInputSet.Thaw();
  fTrimShown = true;
}

// ---- console to surface

void VXOEuConChannelStrip::DawSetFader(double gain) {
  // Primitive 1 reports touch. While it is not 0, or if it is missing, the level is left alone, so
  // a console update can't move a fader that is being held.
  EuPrimitiveControl* touch = fFader.GetPrimitive(1);
  if (touch == nullptr || touch->GetValue() != 0) return;
  // No gain is shown as the table's "Mute", never as minus infinity.
  if (EuPrimitiveControl* level = fFader.GetPrimitive(0)) level->SetValue(gain > 0 ? GainDB(gain) : kMuteDB);
}

void VXOEuConChannelStrip::DawSetPan(double pan) {
  if (EuPrimitiveControl* p = fPanCell.GetPrimitive(0)) p->SetValue(pan);
}

// Sets the switch (primitive 7) and its indicator (primitive 8) together; the indicator is chosen
// by index, not by value.
void VXOEuConChannelStrip::DawSetMute(bool on) {
  if (EuPrimitiveControl* p = fFader.GetPrimitive(7)) p->SetValue(on ? 1 : 0);
  if (fMuteIndicator != nullptr) fMuteIndicator->SetIndex(on ? 1 : 0);
}

void VXOEuConChannelStrip::DawSetPhase(bool on) {
  if (EuPrimitiveControl* p = fPanCell.GetPrimitive(8)) p->SetValue(on ? 1 : 0);
  if (fPhaseIndicator != nullptr) fPhaseIndicator->SetIndex(on ? 1 : 0);
}

namespace {
void SetSwitch(EuControlSwitch& control, bool on) {
  if (EuPrimitiveControl* p = control.GetPrimitive(0)) p->SetValue(on ? 1 : 0);
  if (EuPrimitiveControl* p = control.GetPrimitive(1)) p->SetIndex(on ? 1 : 0);
}
}  // namespace

void VXOEuConChannelStrip::DawSetSolo(bool on) { SetSwitch(fSolo, on); }
void VXOEuConChannelStrip::DawSetRecordEnable(bool on) { SetSwitch(fRecord, on); }

// The bottom is read back from value 0 because the range can change: it is -20 dB at first and
// later the lower end given to SetTrimParameters.
void VXOEuConChannelStrip::DawSetGain(double gain) {
  EuPrimitiveControl* p = fTrimCell.GetPrimitive(0);
  if (p == nullptr) return;
  // No gain is shown as the bottom of the trim's range.
  double bottom = 0;
  if (gain > 0) p->SetValue(GainDB(gain));
  else if (p->GetValueAt(0, bottom) == 0) p->SetValue(bottom);
}

void VXOEuConChannelStrip::DawSetMeter(int32_t channel, float dB) {
  if (channel < 0 || channel >= 8) return;
  if (EuPrimitiveControl* p = fMeter.GetPrimitive(channel)) p->SetValue(dB);
}

void VXOEuConChannelStrip::SetStripName(const tEuString& name) {
  if (EuPrimitiveControl* p = fNameDisplay.GetPrimitive(0)) p->ChangeText(0, name);
}

void VXOEuConChannelStrip::SetStripColor(uint16_t red, uint16_t green, uint16_t blue) {
  // Keeps the high byte of each 16-bit component and packs them with red lowest: red 0xFFFF, green
  // 0x8000 and blue 0 give 0x0080FF.
  const int32_t colour = int32_t((uint32_t(blue >> 8) << 16) | (uint32_t(green >> 8) << 8) | uint32_t(red >> 8));
  SetAttribute(45, colour, 0);
}

void VXOEuConChannelStrip::EnablePan(bool on) {
  // Without this test a repeated call would insert the cell twice or remove it twice. Each
  // insertion stores a new member id, which OnPrimitiveCallback needs to accept the knob's
  // actions.
  if (on == fPanShown) return;
  fPanSet.Freeze();
  if (on) fPanMemberId = fPanSet.PushBack(&fPanCell);
  else fPanSet.Remove(fPanMemberId);
  fPanSet.Thaw();
  fPanShown = on;
}

void VXOEuConChannelStrip::SetTrimParameters(bool shown, double minimum, double maximum, double current) {
  double lo = 0, hi = 0;
  long long n = 0;
  // If the range fails this test, n stays 0 and the knob is hidden below. The finite test matters
  // because an infinite bound would make the conversion to an integer undefined.
  if (shown && std::isfinite(minimum) && std::isfinite(maximum) && minimum > 0 && maximum >= minimum) {
    lo = GainDB(minimum);
    hi = GainDB(maximum);
    // Gains 1 to 10 span 0 to 20 dB and give 41 values. A fraction is dropped, so gains 1 to 2
    // (6.02 dB) give 13 values, and the step widens slightly beyond 0.5 dB to end on hi.
    n = (long long)(2 * (hi - lo) + 1);
  }
  // A range that gives no table hides the knob.
  if (n < 1 || n > kMaxTrimValues) shown = false;
  if (shown != fTrimShown) {
    fInputSet.Freeze();
    if (shown) fTrimMemberId = fInputSet.PushBack(&fTrimCell);
    else fInputSet.Remove(fTrimMemberId);
    fInputSet.Thaw();
    fTrimShown = shown;
  }
  if (!shown) return;
  EuPrimitiveControl* p = fTrimCell.GetPrimitive(0);
  if (p == nullptr) return;
  // The old values are cleared before the new range is loaded, and the current value is set only
  // after that, so that it is placed in the new range.
  p->Reset();
  ExUtils::LoadFloats(p, int32_t(n), lo, hi);
  p->SetValue(current > 0 ? GainDB(current) : lo);
  p->Refresh();
  fInputSet.Refresh();
}

void VXOEuConChannelStrip::SetChannelMeterWidth(int32_t width) {
  if (width == fMeterWidth) return;
  fMeterWidth = width;
  fMeter.SetAttribute(54, width, 4);
  fMeter.Refresh();
}

// ---- surface to console

void VXOEuConChannelStrip::Post(long message, double value) {
  // Query, not Get: the constructor has already made the switcher on the main thread, and this
  // thread must not create one. Without a switcher the message is dropped.
  if (VXOChannelStripThreadSwitcher* s = QueryGlobalChannelStripThreadSwitcher()) s->Post(message, fPosition, value);
}

// Undoes GainDB before posting, as the console takes a gain factor: 0 dB is posted as 1 and -40 dB
// as 0.01.
void VXOEuConChannelStrip::SurfSetFader(EuPrimitiveControl& primitive, int32_t index) {
  double dB = 0;
  if (primitive.GetValueAt(index, dB) != 0) return;
  Post(VXOChannelStripThreadSwitcher::kFader, std::pow(10.0, dB * 0.05));
}

// Lights the indicator at once from the index, without waiting for the console to answer through
// DawSetMute; the value read from the primitive is what gets posted.
void VXOEuConChannelStrip::SurfSetMute(EuPrimitiveControl& primitive, int32_t index) {
  double value = 0;
  if (primitive.GetValueAt(index, value) != 0) return;
  if (fMuteIndicator != nullptr) fMuteIndicator->SetIndex(index != 0 ? 1 : 0);
  Post(VXOChannelStripThreadSwitcher::kMute, value != 0 ? 1.0 : 0.0);
}

void VXOEuConChannelStrip::SurfSetPhase(EuPrimitiveControl& primitive, int32_t index) {
  double value = 0;
  if (primitive.GetValueAt(index, value) != 0) return;
  if (fPhaseIndicator != nullptr) fPhaseIndicator->SetIndex(index != 0 ? 1 : 0);
  Post(VXOChannelStripThreadSwitcher::kPhaseInvert, value != 0 ? 1.0 : 0.0);
}

// Presses are also dropped while gSwitchingBus is set.
void VXOEuConChannelStrip::SurfSetAuxSendFocus(EuPrimitiveControl& primitive) {
  // The library's attribute 62: a value of 0 (or none) lets the press through.
  double attribute = 0;
  if (primitive.GetAttribute(62, attribute) != 0) attribute = 0;
  if (attribute == 0 && !gSwitchingBus)
    if (VXOChannelStripThreadSwitcher* s = QueryGlobalChannelStripThreadSwitcher()) s->SetTargetBusToSends();
}

void VXOEuConChannelStrip::SurfSetPanVal(EuPrimitiveValueRecord* record) {
  if (record->valueIndex < 0 || record->valueIndex > kPanSteps) return;
  const double v = double(record->valueIndex) / kPanSteps;
  record->value = float(v);
  EuSetRecordLabels(*record, PanLabel(v, true));
  record->answered = 1;
  Post(VXOChannelStripThreadSwitcher::kPan, v);
}

void VXOEuConChannelStrip::OnPrimitiveCallback(int32_t event, int32_t, int32_t controlId, int32_t memberId,
                                               int32_t primitiveIndex, EuPrimitiveControl& primitive,
                                               int32_t valueIndex, EuPrimitiveValueRecord* record) {
  if (event == kEuLibEventLabel) {
    if (controlId == kPanSetId && record != nullptr) SurfSetPanVal(record);
    return;
  }
  if (event != kEuLibEventSet) return;
  double value = 0;
  switch (controlId) {
    case kFaderId:
      if (primitiveIndex == 0) SurfSetFader(primitive, valueIndex);
      else if (primitiveIndex == 7) SurfSetMute(primitive, valueIndex);
      break;
    case kRecordId:
    case kSoloId:
      if (primitiveIndex == 0 && primitive.GetValueAt(valueIndex, value) == 0)
        Post(controlId == kRecordId ? VXOChannelStripThreadSwitcher::kRecordEnable : VXOChannelStripThreadSwitcher::kSolo,
             value != 0 ? 1.0 : 0.0);
      break;
    case kInputSetId:
      // The kNoMember test keeps an id of -1 from matching a knob that has never been inserted.
      // The value is posted in dB as read, unlike the fader's, which is posted as a gain factor.
      if (memberId == fTrimMemberId && memberId != kNoMember && primitive.GetValueAt(valueIndex, value) == 0)
        Post(VXOChannelStripThreadSwitcher::kInputGain, value);
      break;
    case kPanSetId:
      if (memberId != fPanMemberId || memberId == kNoMember) break;
      // Primitive 8 is the knob's push; a set event from another primitive of the cell counts as a
      // pan value.
      if (primitiveIndex == 8) SurfSetPhase(primitive, valueIndex);
      else if (primitive.GetValueAt(valueIndex, value) == 0) Post(VXOChannelStripThreadSwitcher::kPan, value);
      break;
    case kAuxSendFocusId:
      // Only value index 1 acts, so the switch going back to 0 does not choose the bus again.
      if (valueIndex == 1) SurfSetAuxSendFocus(primitive);
      break;
    case kMixFocusId:
      if (valueIndex == 1)
        if (VXOChannelStripThreadSwitcher* s = QueryGlobalChannelStripThreadSwitcher()) s->SetTargetBusToMain();
      break;
    default:
      break;
  }
}
