/*
 * Carries parameter values between the editor's widgets and the plug-in's data model. The
 * controller keeps plain pointers to registered widgets and hands model and host matters to an
 * adapter. The source of a change decides its way: with no source it comes from the host and is
 * set on matching widgets, while a widget as source means a user's edit, which the adapter writes
 * to the model. Idle work runs the adapter first, then the widgets registered for it. Without an
 * adapter or a data model, calls do nothing or give fixed fallback values.
 */
#include "desktether/view/QVParameterController.h"

#include <algorithm>

#include "desktether/QVEffectParameters.h"
#include "desktether/VXOAdapter_AAX_CEffectParameters.h"
#include "desktether/view/QVWidget.h"
#include "desktether/view/QV_GUI_HostServices.h"
#include "platform/aax/AAX_IViewContainer.h"

namespace {
// Stands for no single parameter, so a broadcast with it is dropped. The adapter returns the same
// number for an index when it has no data model.
constexpr unsigned kAllParameters = unsigned(-1);
}

QVParameterController::QVParameterController(juce::Component* view) : fView(view) {
  fIdleTimer.startTimer(kIdleIntervalMs);
}

QVParameterController::~QVParameterController() {
  // The timer stops first so that no idle call can arrive while the adapter and the widget lists
  // are being taken down.
  fIdleTimer.stopTimer();
  fAdapter.reset();
  // Widgets that outlive the controller must not call back into it.
  for (QVWidget* w : fWidgets) w->ForgetController();
  // RegisterWidget puts an idle widget in both lists, so it is told twice; ForgetController has to
  // bear a repeated call.
  for (QVWidget* w : fIdleWidgets) w->ForgetController();
}

void QVParameterController::Idle() {
  if (fAdapter) fAdapter->Idle();
  // A widget's idle may remove widgets: walk a copy.
  std::vector<QVWidget*> idle = fIdleWidgets;
  // Each pointer is looked up again before use, because an earlier widget may have removed it.
  // With A, B and C in the copy, if A's idle removes B, B is skipped and C still runs. A widget
  // added meanwhile waits for the next pass.
  for (QVWidget* w : idle)
    if (std::find(fIdleWidgets.begin(), fIdleWidgets.end(), w) != fIdleWidgets.end()) w->Idle();
}

// With a source given, no widget is set here and the value goes to the adapter alone. Without one,
// widgets are set and the adapter leaves the model as it is, which keeps a host change from
// echoing back.
void QVParameterController::BroadcastParameterUpdate(unsigned id, double value, QVWidget* source) {
  if (id == kAllParameters) return;
  if (source == nullptr) {
    // The copy keeps the loop valid if a SetValue registers another widget.
    std::vector<QVWidget*> widgets = fWidgets;
    for (QVWidget* w : widgets) {
      int slots = w->QueryNumberOfSupportedGenericParameters();
      // One widget can serve several parameters, or one parameter in several slots, so the search
      // does not stop at the first match.
      for (int slot = 0; slot < slots; ++slot)
        if (w->QueryParameterId(slot) == id) w->SetValue(value, unsigned(slot), false);
    }
  }
  if (fAdapter) fAdapter->BroadcastParameterUpdate(id, value, source);
}

// Pulls the current value from the model and shows it, so callers need only say which parameter
// changed. Without an adapter the widgets are set to 0.
void QVParameterController::UpdateParameter(unsigned id) {
  double value = fAdapter ? fAdapter->QueryParameterValue(id) : 0;
  BroadcastParameterUpdate(id, value, nullptr);
}

void QVParameterController::UpdateParameter(const char* id) {
  if (id == nullptr) return;
  UpdateParameter(ParameterNameStringToNickname(id));
}

// If two widgets share a tag, the one registered first is found. The result is null when none
// matches, so callers must check it.
QVWidget* QVParameterController::FindWidgetForTag(uint32_t tag) const {
  for (QVWidget* w : fWidgets)
    if (w->Tag() == tag) return w;
  return nullptr;
}

// Registering twice adds nothing, so no widget is set or idled twice in a pass. A later call with
// idle true can still add a known widget to the idle list; one with idle false does not take it
// off.
void QVParameterController::RegisterWidget(QVWidget* widget, bool idle) {
  if (widget == nullptr) return;
  if (std::find(fWidgets.begin(), fWidgets.end(), widget) == fWidgets.end()) fWidgets.push_back(widget);
  if (idle && std::find(fIdleWidgets.begin(), fIdleWidgets.end(), widget) == fIdleWidgets.end())
    fIdleWidgets.push_back(widget);
}

// The pointer is only compared, not followed, so a widget can be removed while it is being
// destroyed. An unknown one changes nothing.
void QVParameterController::RemoveWidget(QVWidget* widget) {
  fWidgets.erase(std::remove(fWidgets.begin(), fWidgets.end(), widget), fWidgets.end());
  fIdleWidgets.erase(std::remove(fIdleWidgets.begin(), fIdleWidgets.end(), widget), fIdleWidgets.end());
}

int QVParameterController::SetControlHighliteInfo(const char* id, bool highlighted, int colour) {
  if (id == nullptr) return 0;
  unsigned nickname = ParameterNameStringToNickname(id);
  for (QVWidget* w : fWidgets) {
    int slots = w->QueryNumberOfSupportedGenericParameters();
    for (int slot = 0; slot < slots; ++slot)
      if (w->QueryParameterId(slot) == nickname) w->SetControlHighliteInfo(slot, highlighted, colour);
  }
  return 0;
}

void QVParameterController::ResetAllMeterClips(QVWidget* /*except*/) {
  // Only idle widgets are reached, so a widget that shows clips must be registered with idle true
  // to be cleared.
  for (QVWidget* w : fIdleWidgets) w->ResetMeterClips();
}

void QVParameterController::Touch(unsigned id) {
  if (fAdapter) fAdapter->Touch(id);
}
void QVParameterController::Release(unsigned id) {
  if (fAdapter) fAdapter->Release(id);
}
void QVParameterController::SetAnalysisDataNeeded(bool needed) {
  if (fAdapter) fAdapter->SetAnalysisDataNeeded(needed);
}
void QVParameterController::SetMeterDataNeeded(bool needed) {
  if (fAdapter) fAdapter->SetMeterDataNeeded(needed);
}

// ---- the AAX adapter

AAX_ParameterControllerAdapter::AAX_ParameterControllerAdapter(QVParameterController* controller,
                                                               QV_GUI_JuceContentView* view)
    : fController(controller), fView(view) {
  QV_GUI_HostServices* services = view != nullptr ? view->HostServices() : nullptr;
  // Without services both pointers stay unset, and the methods below then use their fallbacks.
  if (services == nullptr) return;
  // If the host's parameters object is of another class the cast gives null, and the adapter
  // behaves as if there were no model.
  fDataModel = dynamic_cast<VXOAdapter_AAX_CEffectParameters*>(services->GetEffectParameters());
  fAAXController = services->GetController();
}

void AAX_ParameterControllerAdapter::BroadcastParameterUpdate(unsigned id, double value, QVWidget* source) {
  // A host change is already the host's: only a user's goes back to it.
  if (fDataModel != nullptr && source != nullptr) fDataModel->SetParameterValue(id, value);
}

void AAX_ParameterControllerAdapter::UpdateParameter(unsigned id) {
  BroadcastParameterUpdate(id, QueryParameterValue(id), nullptr);
}

void AAX_ParameterControllerAdapter::addWidgetToHost(QVWidget* widget) {
  // The widget becomes a child of the view, and JUCE does not take ownership of it by this call.
  if (fView != nullptr && widget != nullptr) fView->addAndMakeVisible(widget);
}

juce::Component* AAX_ParameterControllerAdapter::QueryHostComponent() { return fView; }

// The macro contains the return itself, so it has to be the whole body of a query. The fallback is
// what the caller gets when there is no data model.
#define VXO_FORWARD(expr, fallback) return fDataModel != nullptr ? fDataModel->expr : fallback

double AAX_ParameterControllerAdapter::QueryParameterValue(unsigned id) { VXO_FORWARD(QueryParameterValue(id), 0); }
double AAX_ParameterControllerAdapter::QueryParameterMinValue(unsigned id) {
  VXO_FORWARD(QueryParameterMinValue(id), 0);
}
double AAX_ParameterControllerAdapter::QueryParameterMaxValue(unsigned id) {
  VXO_FORWARD(QueryParameterMaxValue(id), 0);
}
double AAX_ParameterControllerAdapter::QueryParameterDefaultValue(unsigned id) {
  VXO_FORWARD(QueryParameterDefaultValue(id), 0);
}
double AAX_ParameterControllerAdapter::QueryParameterScaler(unsigned id) { VXO_FORWARD(QueryParameterScaler(id), 0); }
double AAX_ParameterControllerAdapter::QueryParameterStep(unsigned id) { VXO_FORWARD(QueryParameterStep(id), 0); }
const char* const* AAX_ParameterControllerAdapter::QueryStateNames(unsigned id) {
  VXO_FORWARD(QueryStateNames(id), nullptr);
}
const char* AAX_ParameterControllerAdapter::QueryParameterName(unsigned id) {
  VXO_FORWARD(QueryParameterName(id), nullptr);
}
const VXOPlugInParameterTuple* AAX_ParameterControllerAdapter::QueryParameterTupleForId(unsigned id) {
  VXO_FORWARD(QueryParameterTupleForId(id), nullptr);
}
// The fallback is -1 because 0 is a valid index.
int AAX_ParameterControllerAdapter::GetParameterIndexForParameterId(unsigned id) {
  VXO_FORWARD(GetParameterIndexForParameterId(id), -1);
}
unsigned AAX_ParameterControllerAdapter::GetParameterIdForParameterIndex(int index) {
  VXO_FORWARD(GetParameterIdForParameterIndex(index), unsigned(-1));
}
int AAX_ParameterControllerAdapter::GetNumberOfParameters() { VXO_FORWARD(QVGetNumberOfParameters(), 0); }
// Without a model this gives 0, which does not prove that a meter exists: QueryNumMeters is then 0
// and QueryNthMeter gives null.
int AAX_ParameterControllerAdapter::QueryNthMeterFromNickname(unsigned id) {
  VXO_FORWARD(QueryNthMeterFromNickname(id), 0);
}
void* AAX_ParameterControllerAdapter::QueryNthMeter(int index) { VXO_FORWARD(QueryNthMeter(index), nullptr); }
int AAX_ParameterControllerAdapter::QueryNumMeters() { VXO_FORWARD(QueryNumMeters(), 0); }
bool AAX_ParameterControllerAdapter::QueryAnalysisDataNeeded() { VXO_FORWARD(QueryAnalysisDataNeeded(), false); }
bool AAX_ParameterControllerAdapter::QueryMeterDataNeeded() { VXO_FORWARD(QueryMeterDataNeeded(), false); }

#undef VXO_FORWARD

void AAX_ParameterControllerAdapter::Touch(unsigned id) {
  if (fDataModel != nullptr) fDataModel->Touch(id);
}
void AAX_ParameterControllerAdapter::Release(unsigned id) {
  if (fDataModel != nullptr) fDataModel->Release(id);
}
void AAX_ParameterControllerAdapter::SetAnalysisDataNeeded(bool needed) {
  if (fDataModel != nullptr) fDataModel->SetAnalysisDataNeeded(needed);
}
void AAX_ParameterControllerAdapter::SetMeterDataNeeded(bool needed) {
  if (fDataModel != nullptr) fDataModel->SetMeterDataNeeded(needed);
}

// When the host gives no rate, the base class's answer is used, unlike the GUI object's
// GetSampleRate, which gives 0.
double AAX_ParameterControllerAdapter::QuerySampleRate() {
  float rate = 0;
  if (fAAXController == nullptr || fAAXController->GetSampleRate(&rate) != AAX_SUCCESS)
    return QVParameterControllerAdapter::QuerySampleRate();
  return rate;
}

// AAX names its modifiers after Mac keys, so Alt becomes Option and Ctrl becomes Command. The bits
// combine: a right click with Shift held gives Shift together with SecondaryButton.
uint32_t AAX_ParameterControllerAdapter::ModifiersOf(const juce::ModifierKeys& keys) {
  uint32_t m = AAX_eModifiers_None;
  if (keys.isShiftDown()) m |= AAX_eModifiers_Shift;
  if (keys.isAltDown()) m |= AAX_eModifiers_Option;
  if (keys.isCtrlDown()) m |= AAX_eModifiers_Command;
  if (keys.isRightButtonDown()) m |= AAX_eModifiers_SecondaryButton;
  return m;
}

// Offers the click to the host before the widget acts on it. True means the host has taken it and
// the widget should leave it alone; a missing container or any other result gives false.
bool AAX_ParameterControllerAdapter::HostHandledClick(unsigned id, const juce::MouseEvent& event) {
  QV_GUI_HostServices* services = fView != nullptr ? fView->HostServices() : nullptr;
  AAX_IViewContainer* container = services != nullptr ? services->GetViewContainer() : nullptr;
  if (container == nullptr) return false;
  // Room for a name of four characters and its terminator.
  char identifier[5];
  NicknameToParameterNameString(id, identifier);
  return container->HandleParameterMouseDown(identifier, ModifiersOf(event.mods)) == AAX_SUCCESS;
}

// Clears the widgets' clip marks when the host's have gone, by watching for the change from
// clipped to not clipped. For readings of false, true, true, false the reset happens once, on the
// fourth call.
void AAX_ParameterControllerAdapter::Idle() {
  bool clipped = false;
  uint32_t count = 0;
  if (fAAXController != nullptr && fAAXController->GetMeterCount(&count) == AAX_SUCCESS) {
    // One clipped meter is enough, so the loop ends at the first. A meter that cannot be read
    // counts as not clipped, and so do all of them when the count fails.
    for (uint32_t i = 0; i < count && !clipped; ++i) {
      bool c = false;
      if (fAAXController->GetMeterClipped(i, &c) == AAX_SUCCESS) clipped = c;
    }
  }
  if (fSawClip && !clipped && fController != nullptr) fController->ResetAllMeterClips(nullptr);
  // Stored after the comparison, since the next call needs this reading as its previous one.
  fSawClip = clipped;
}
