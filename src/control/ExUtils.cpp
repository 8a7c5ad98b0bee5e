/*
 * Prepares EuCon controls in one common order: id and function code through Begin, then the value
 * tables of the primitives, and AddControl last, so the processor receives a control that is
 * already set up. The loaders skip a null primitive, which lets the builders pass on what
 * GetPrimitive returns without a test of their own. The processor is not tested and must not be
 * null.
 */
#include "control/ExUtils.h"

namespace {

constexpr int32_t kFunctionCode = 35;
constexpr int32_t kPrecision = 2;

void Begin(EuControl& control, int32_t id, int32_t function) {
  control.SetId(id);
  control.SetAttribute(kFunctionCode, function, 0);
}

}  // namespace

namespace ExUtils {

void LoadFloats(EuPrimitiveControl* p, int32_t count, double first, double last) {
  if (p == nullptr) return;
  // Initialize fixes the number of entries that the interpolation then spreads from first to last,
  // so it has to come first.
  p->Initialize(kEuLibFloats, count);
  p->LoadValueTableInterpolated(first, last, kPrecision);
}

void LoadSwitchValues(EuPrimitiveControl* p) {
  if (p == nullptr) return;
  p->Initialize(kEuLibIntegers, 2);
  // With two entries the interpolation has only its end points, 0 and 1.
  p->LoadValueTableInterpolated(0, 1, kPrecision);
}

void LoadText(EuPrimitiveControl* p, const tEuString& text) {
  if (p == nullptr) return;
  p->Initialize(kEuLibTexts, 1);
  p->LoadValueAt(0, text);
}

void InitSwitch(EuControlSwitch& control, int32_t id, int32_t function, int32_t mode, EuProcessor* processor) {
  Begin(control, id, function);
  // Tested here as well as in the loader, because SetSwitchMode is called on the pointer.
  if (EuPrimitiveSwitch* p = control.GetPrimitive(0)) {
    LoadSwitchValues(p);
    p->SetSwitchMode(mode);
  }
  processor->AddControl(&control);
}

void InitFader(EuControlFader& control, int32_t id, EuProcessor* processor, EuPrimitiveTable* table) {
  Begin(control, id, 6);
  if (EuPrimitiveControl* level = control.GetPrimitive(0)) {
    // The fader uses either the shared table or one of its own; the 512 own steps are 112 / 511,
    // about 0.22 apart.
    if (table != nullptr) level->SetAlternateTable(table);
    else LoadFloats(level, 512, -100.0, 12.0);
  }
  for (int32_t index : {7, 1})
    if (EuPrimitiveSwitch* p = control.GetPrimitive(index)) {
      LoadSwitchValues(p);
      p->SetSwitchMode(2);
    }
  processor->AddControl(&control);
}

void InitKnob(EuControlKnob& control, int32_t id, int32_t function, const tEuString& label, EuProcessor* processor) {
  Begin(control, id, function);
  // 101 entries, not 100, make the step exactly 0.01 with both ends included.
  LoadFloats(control.GetPrimitive(0), 101, 0.0, 1.0);
  LoadText(control.GetPrimitive(1), label);
  processor->AddControl(&control);
}

void InitTextDisplay(EuControlTextDisplay& control, int32_t id, int32_t function, const tEuString& text,
                     EuProcessor* processor) {
  Begin(control, id, function);
  LoadText(control.GetPrimitive(0), text);
  processor->AddControl(&control);
}

void InitMeter(EuControlMultiMeter& control, int32_t id, EuProcessor* processor) {
  Begin(control, id, 63);
  // 100 steps over 120 dB, so 1.2 dB each.
  for (int32_t channel = 0; channel < 8; ++channel) LoadFloats(control.GetPrimitive(channel), 101, -120.0, 0.0);
  control.SetAttribute(54, 1, 0);
  processor->AddControl(&control);
}

void InitKnobCellArray(EuControlKnobCellArray& control, int32_t id, int32_t function, EuProcessor* processor) {
  Begin(control, id, function);
  control.Freeze();
  processor->AddControl(&control);
}

void InitSoftKeyContainer(EuControlSwitchArray& control, int32_t id, const tEuString& name, EuProcessor* processor) {
  // Begin is not used because it would also set attribute 35.
  control.SetId(id);
  control.SetAttribute(5, name, 0);
  control.SetAttribute(56, 1, 0);
  control.SetPersistenceId(name);
  processor->AddControl(&control);
}

}  // namespace ExUtils
