/*
 * Runs the sheet that shows and edits the front-panel settings of the console's current box. The
 * constructor builds the controls and fills them from fUnit. From then on, each slider, field or
 * checkbox change goes straight to fUnit through a callback or command and marks the console state
 * as changed. In the other direction, a timer calls RefreshFromFP to bring in brightness and links
 * altered elsewhere. Controls must exist before the timer starts, and the timer must go before
 * they do.
 */
#include "control/KDXNewFrontPanelPrefsSheet.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/KDXVXOConsoleCommands.h"
#include "console/KDXVXOConsoleWindow.h"
#include "control/QVIRPrefsController.h"
#include "framework/KDXNibControl.h"
#include "framework/TWindManager.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOSystemModel.h"
#include "platform/carbon/MacWindows.h"

namespace {

constexpr const char* kNibName = "ControlSurfacePrefs";
constexpr const char* kWindowName = "FPPrefs";

// Each slider: its signature, its value's field, its range and detent.
struct SliderRow {
  OSType signature, readout;
  double minimum, maximum, detent;
};
// The row order is shared with the values array in the constructor and with the slider indices
// switched on in SliderChanged; a new row has to be placed alike in all three.
constexpr SliderRow kSliderRows[KDXNewFrontPanelPrefsSheet::kSliders] = {
    {'GDIM', 'BRRO', 0, 7, 1},      // brightness
    {'NUMH', 'NHRO', 0, 10, 0.1},   // gain display time, s
    {'CLPH', 'CHRO', 0, 10, 0.1},   // clip display time, s
    {'INPT', 'ICRO', -6, 0, 0.1},   // input clip threshold, dB
    {'OUTT', 'OCRO', -6, 0, 0.1},   // output clip threshold, dB
    {'NInt', 'NIRO', 0, 1, 0},      // normal intensity
    {'FInt', 'FIRO', 0, 1, 0},      // second intensity
};

// Knob column c's link boxes: signature 'kni0' + c (inputs) or 'kno0' + c.
constexpr OSType kInputLinkBase = 'kni0', kOutputLinkBase = 'kno0';

// Opens nothing without a window or a current box, as the sheet would have no settings to show.
void OpenSheet(KDXVXOConsoleWindow* window) {
  if (window != nullptr && window->QueryCurrentBoxConfig() != nullptr) new KDXNewFrontPanelPrefsSheet(window);
}

}  // namespace

// ---- the timer and the command handler

KDXFPRefreshTimer::KDXFPRefreshTimer(KDXNewFrontPanelPrefsSheet* sheet)
    : KDXCarbonEventTimer(kInterval, kInterval), fSheet(sheet) {}

void KDXFPRefreshTimer::HandleTimerEvent() { fSheet->RefreshFromFP(); }

KDXNewFrontPanelPrefsSheetCommandHandler::KDXNewFrontPanelPrefsSheetCommandHandler(KDXNewFrontPanelPrefsSheet* sheet)
    : KDXSheetCommandHandler(sheet), fSheet(sheet) {}

// These three come from the sheet's own controls; the rest, such as closing the sheet, is left to
// the base handler.
OSStatus KDXNewFrontPanelPrefsSheetCommandHandler::HandleCommand(HICommand& command) {
  switch (command.commandID) {
    case 'IRRM': fSheet->UpdateIR(); return noErr;
    case 'LKCH': fSheet->UpdateLinks(); return noErr;
    case 'EDIR': fSheet->EditIRCommands(); return noErr;
    default: return KDXSheetCommandHandler::HandleCommand(command);
  }
}

// ---- the sheet

KDXNewFrontPanelPrefsSheet::KDXNewFrontPanelPrefsSheet(KDXVXOConsoleWindow* window)
    : KDXSheet(window, kNibName, kWindowName, false, kKDXInFront) {
  // Read once and kept: the sheet goes on editing this box even if the window later selects
  // another.
  fUnit = window != nullptr ? window->QueryCurrentBoxConfig() : nullptr;
  if (GetWindowRef() == nullptr || fUnit == nullptr) {
    DismissSheet();
    return;
  }

  // Ranges and values first and the callback after: setting a range
  // reports the value, and nothing is sent on opening.
  Float64 normal = 0, second = 0;
  fUnit->QueryIntensities(normal, second);
  const double values[kSliders] = {double(fUnit->QueryBrightness()),   fUnit->QueryGainDisplayPersistTime(),
                                   fUnit->QueryClipDisplayPersistTime(), fUnit->QueryInputClipThreshold(),
                                   fUnit->QueryOutputClipThreshold(),    normal,
                                   second};
  for (int i = 0; i < kSliders; ++i) {
    const SliderRow& row = kSliderRows[i];
    fSliders[i] = new KDXNibSlider(this, row.signature, 0);
    fReadouts[i] = new KDXNibTextControl(this, row.readout, 0);
    // Connected before the value is set, so the text field shows the opening value too.
    fSliders[i]->SetReporter(fReadouts[i]);
    fSliders[i]->SetMin(row.minimum);
    fSliders[i]->SetMax(row.maximum);
    fSliders[i]->SetDetent(row.detent);
    fSliders[i]->SetValue(values[i], 0);
    // The callback has room for one long only, so it gets the address of this entry, which names
    // both sheet and slider. The entries are kept in fLinks because they must live as long as the
    // sliders.
    fLinks[i] = SliderLink{this, i};
    fSliders[i]->SetHelper(SliderChanged);
    fSliders[i]->SetReference(long(&fLinks[i]));
  }
  fNormalStep = new KDXNibTextControl(this, 'NSST', 0);
  fPushedInStep = new KDXNibTextControl(this, 'PSST', 0);
  fIR = new KDXNibControl(this, 'IRRM', 0);

  for (int c = 0; c < kKnobs; ++c)
    for (int r = 0; r < kKnobs; ++r) {
      // The column is in the signature and the row is the control's ID: column 1, row 0 is 'kni1'
      // with ID 0.
      fInputLinks[c][r] = new KDXNibControl(this, kInputLinkBase + OSType(c), r);
      fOutputLinks[c][r] = new KDXNibControl(this, kOutputLinkBase + OSType(c), r);
    }
  for (int k = 0; k < kKnobs; ++k) {
    // A knob is always linked with itself.
    fInputLinks[k][k]->Disable();
    fOutputLinks[k][k]->Disable();
  }

  fNormalStep->SetValueUpdateProc(NormalStepChanged, long(this));
  fPushedInStep->SetValueUpdateProc(PushedInStepChanged, long(this));
  fHandler = new KDXNewFrontPanelPrefsSheetCommandHandler(this);
  // Fills the link boxes now, without waiting for the first timer event.
  RefreshFromFP();
  fIR->SetValue(fUnit->QueryIRControlEnabled() ? 1 : 0);
  ShowStep(fPushedInStep, fUnit->QueryPushedInGainStep());
  ShowStep(fNormalStep, fUnit->QueryNormalGainStep());

  // A sheet hangs on its parent window, so the parent is made visible and brought forward first.
  if (TWind* parent = QueryParent()) {
    parent->Show();
    parent->SelectWindow();
    ShowSheet(parent);
  }
  // Started last, because RefreshFromFP uses the sliders, the link boxes and both step fields.
  fTimer = new KDXFPRefreshTimer(this);
}

KDXNewFrontPanelPrefsSheet::~KDXNewFrontPanelPrefsSheet() {
  // The timer goes first, since its refresh reads the controls deleted below.
  delete fTimer;
  delete fHandler;
  for (int i = 0; i < kSliders; ++i) {
    delete fSliders[i];
    delete fReadouts[i];
  }
  delete fNormalStep;
  delete fPushedInStep;
  delete fIR;
  for (int c = 0; c < kKnobs; ++c)
    for (int r = 0; r < kKnobs; ++r) {
      delete fInputLinks[c][r];
      delete fOutputLinks[c][r];
    }
  Hide();
}

// OK and Cancel do the same: changes were sent as they were made, so there is nothing left to
// apply, and Cancel does not take them back.
void KDXNewFrontPanelPrefsSheet::HandleOK() { DismissSheet(); }
void KDXNewFrontPanelPrefsSheet::HandleCancel() { DismissSheet(); }

void KDXNewFrontPanelPrefsSheet::SliderChanged(long reference, double value) {
  const SliderLink* link = reinterpret_cast<const SliderLink*>(reference);
  KDXNewFrontPanelPrefsSheet* sheet = link->sheet;
  KDXVXOBackingData* unit = sheet->fUnit;
  switch (link->index) {
    case kBrightness: unit->SetBrightness(value); break;
    case kGainDisplayTime: unit->SetGainDisplayPersistTime(value); break;
    case kClipDisplayTime: unit->SetClipDisplayPersistTime(value); break;
    case kInputClipThreshold: unit->SetInputClipThreshold(value); break;
    case kOutputClipThreshold: unit->SetOutputClipThreshold(value); break;
    // The box takes both intensities in one call, so moving either slider sends the pair as the
    // sliders now stand.
    case kNormalIntensity:
    case kSecondIntensity:
      unit->SetIntensities(sheet->fSliders[kNormalIntensity]->QueryValue(),
                           sheet->fSliders[kSecondIntensity]->QueryValue());
      break;
    default: return;
  }
  VXOMarkConsoleStateChanged();
}

// Accepts a field only if all of it is one finite number, with blanks allowed around it: "1.5 "
// gives 1.5, while "", "-", "3dB" and "inf" fail. On failure value is left as it was.
bool KDXNewFrontPanelPrefsSheet::FieldValue(KDXNibTextControl* field, double& value) {
  KDXString text;
  field->GetText(text);
  const char* s = text.GetStorage();
  if (s == nullptr) return false;
  char* end = nullptr;
  const double v = std::strtod(s, &end);
  if (end == s) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0' || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// Rounds to the nearest half dB and then applies the limits. 1.3 doubles to 2.6, rounds to 3 and
// gives 1.5; 1.2 gives 1.0.
double KDXNewFrontPanelPrefsSheet::LimitPushedInStep(double dB) {
  const double step = std::round(2.0 * dB) / 2.0;
  return step < kLeastPushedInStep ? kLeastPushedInStep : step > kMostPushedInStep ? kMostPushedInStep : step;
}

void KDXNewFrontPanelPrefsSheet::NormalStepChanged(long reference) {
  auto* sheet = reinterpret_cast<KDXNewFrontPanelPrefsSheet*>(reference);
  double v = 0;
  // Text that is no number, as happens midway through typing, sends nothing and only sets the
  // flag. RefreshFromFP later uses the flag to put the box's own step back.
  sheet->fNormalStepStale = !FieldValue(sheet->fNormalStep, v);
  if (sheet->fNormalStepStale) return;
  sheet->fUnit->SetNormalGainStep(v);
  VXOMarkConsoleStateChanged();
}

void KDXNewFrontPanelPrefsSheet::PushedInStepChanged(long reference) {
  auto* sheet = reinterpret_cast<KDXNewFrontPanelPrefsSheet*>(reference);
  double v = 0;
  // Handled like the normal step, except that the number is rounded and limited before it is sent.
  sheet->fPushedInStepStale = !FieldValue(sheet->fPushedInStep, v);
  if (sheet->fPushedInStepStale) return;
  sheet->fUnit->SetPushedInGainStep(LimitPushedInStep(v));
  VXOMarkConsoleStateChanged();
}

void KDXNewFrontPanelPrefsSheet::ShowStep(KDXNibTextControl* field, double dB) {
  char text[32];
  // %g drops trailing zeros, so 1.0 shows as "1" and 0.5 as "0.5"; its six significant digits fit
  // easily in 32 characters.
  std::snprintf(text, sizeof text, "%g", dB);
  field->SetText(text);
}

// The command does not tell which box was clicked, so the whole grid is read and sent. Each column
// becomes a bit mask with bit r for row r: rows 0 and 1 checked give 1 | 2 = 3.
void KDXNewFrontPanelPrefsSheet::UpdateLinks() {
  VXOFPLinkFlags links;
  for (int c = 0; c < kKnobs; ++c)
    for (int r = 0; r < kKnobs; ++r) {
      // The diagonal boxes are checked and cannot be unchecked; they count as such.
      if (c == r || fInputLinks[c][r]->GetValue() != 0) links.input[c] |= 1u << r;
      if (c == r || fOutputLinks[c][r]->GetValue() != 0) links.output[c] |= 1u << r;
    }
  fUnit->SetFrontPanelLinks(links);
  VXOMarkConsoleStateChanged();
}

void KDXNewFrontPanelPrefsSheet::SetLinkBoxes(const VXOFPLinkFlags& links) {
  for (int c = 0; c < kKnobs; ++c)
    for (int r = 0; r < kKnobs; ++r) {
      // The diagonal is shown checked whatever the flags say, matching how UpdateLinks reads it.
      const bool diagonal = c == r;
      const long in = diagonal || ((links.input[c] >> r) & 1) ? 1 : 0;
      const long out = diagonal || ((links.output[c] >> r) & 1) ? 1 : 0;
      // Only what changed is drawn again: this runs 20 times a second.
      if (fInputLinks[c][r]->GetValue() != in) fInputLinks[c][r]->SetValue(in);
      if (fOutputLinks[c][r]->GetValue() != out) fOutputLinks[c][r]->SetValue(out);
    }
}

void KDXNewFrontPanelPrefsSheet::UpdateIR() {
  fUnit->SetIRControlEnabled(fIR->GetValue() != 0);
  VXOMarkConsoleStateChanged();
}

void KDXNewFrontPanelPrefsSheet::EditIRCommands() { QVLaunchIRPrefsController(fUnit->QueryUniqueID()); }

void KDXNewFrontPanelPrefsSheet::RefreshFromFP() {
  // The timer lives until the destructor, so it can still fire after the sheet has been dismissed.
  if (IsDismissed()) return;
  KDXNibSlider* brightness = fSliders[kBrightness];
  const double b = double(fUnit->QueryBrightness());
  // Set only when different, so an unchanged slider is not redrawn at every tick. The other
  // sliders are not polled and keep what the constructor or the user gave them.
  if (b != brightness->QueryValue()) brightness->SetValue(b, 0);  // its field follows
  VXOFPLinkFlags links;
  fUnit->QueryFrontPanelLinks(links);
  SetLinkBoxes(links);
  // A step field left holding no number shows the box's step again.
  if (fNormalStepStale && !fNormalStep->QueryIsKeyboardFocus()) {
    // Reached only once the keyboard focus has left the field; restoring it earlier would
    // overwrite what the user is still typing.
    fNormalStepStale = false;
    ShowStep(fNormalStep, fUnit->QueryNormalGainStep());
  }
  if (fPushedInStepStale && !fPushedInStep->QueryIsKeyboardFocus()) {
    fPushedInStepStale = false;
    ShowStep(fPushedInStep, fUnit->QueryPushedInGainStep());
  }
}

// Has to run before the sheet can be asked for, since OpenSheet is private to these lines and is
// reached only through the opener registered here.
void KDXInstallFrontPanelPrefsSheet() { KDXSetFrontPanelPrefsSheetOpener(OpenSheet); }
