/*
 * Builds and runs the plug-in's editor between the host's GUI calls and the JUCE view.
 * CreateViewContents makes the view, CreateViewContainer hangs it in the host's window, and from
 * then on timer, parameter and highlight calls pass through the GUI object to the view and on to
 * its parameter controller. In the other direction the view asks the GUI object, as its host
 * services, for sizes, sample rate, channel counts and parameters. The contents must be made
 * first, because the container step does nothing without a view. One tooltip window and its delay
 * are shared by the process.
 */
#include "desktether/view/QVGUI.h"

#include <dlfcn.h>

#include "VXODeskTetherBinaryData.h"
#include "desktether/QVEffectParameters.h"
#include "desktether/VXOAdapter_AAX_CEffectParameters.h"
#include "desktether/view/QVUpdateCheckWidget.h"
#include "desktether/view/QVWidget.h"
#include "platform/aax/AAX_CEffectParameters.h"
#include "platform/aax/AAX_NativeWindows.h"

namespace {

// The window has to be deleted while JUCE still runs, so the last GUI object or FinalShutdown
// empties this slot; left filled, it would be destroyed only with the process's statics.
std::unique_ptr<juce::TooltipWindow>& TooltipWindowSlot() {
  static std::unique_ptr<juce::TooltipWindow> window;
  return window;
}

int sTooltipDelayMs = QV_GUI::kTipsOffDelayMs;

// Calls FinalShutdown as the toolkit shuts down, before it deletes the
// message manager.
class FinalShutdownHook : public juce::DeletedAtShutdown {
 public:
  // Clearing the pointer lets Install make a new hook if the toolkit is started again in the same
  // process.
  ~FinalShutdownHook() override {
    sHook = nullptr;
    QV_AAX_CEffectGUI_Juce::FinalShutdown();
  }
  static void Install() {
    // Nothing here deletes the hook: a DeletedAtShutdown registers itself when constructed, and
    // JUCE deletes it at shutdown.
    if (sHook == nullptr) sHook = new FinalShutdownHook();
  }

 private:
  static inline FinalShutdownHook* sHook = nullptr;
};

// The image cache lets editors opened close together share one decoded picture.
juce::Image DefaultBackground() {
  return juce::ImageCache::getFromMemory(VXODeskTetherBinaryData::QVDefaultBackground_png,
                                         VXODeskTetherBinaryData::QVDefaultBackground_pngSize);
}

}  // namespace

std::optional<uint64_t> qv_windowAtPoint(uint64_t excluded, juce::Point<int> screenPoint) {
  // The window list is searched in physical pixels. On a single display at scale 2, the logical
  // point (100, 50) is looked up as (200, 100).
  const juce::Point<int> physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical(screenPoint);
  return vxo::aax::WindowNumberAtPoint(physical.x, physical.y, excluded);
}

// ---- the base view

QV_ViewComponent::QV_ViewComponent(QV_GUI_HostServices* services) : QV_GUI_JuceContentView(services) {
  fDefaultBackground = DefaultBackground();
  fBackground = fDefaultBackground;
  // Without a valid picture the view keeps its zero size until something else sizes it.
  if (fBackground.isValid()) setSize(fBackground.getWidth(), fBackground.getHeight());
  setWantsKeyboardFocus(true);
  QVParameterReadoutWidget::SetDrawWindows(true);
  setVisible(true);
  setOpaque(true);
  // Listening to nested children is what brings clicks on the help button to mouseUp below.
  addMouseListener(this, true);
  setBufferedToImage(true);
}

// A derived view may already have emptied both pointers; resetting them again does nothing.
QV_ViewComponent::~QV_ViewComponent() {
  removeMouseListener(this);
  fOwnedUpdateCheck.reset();
  fController.reset();
}

// Looks up the special widgets among those registered with the controller, so it has to run after
// the controller has made them. A missing widget, or one of another type under the tag, gives null
// through the cast. It can be called again: the old pointers are dropped first.
void QV_ViewComponent::InitUI() {
  fHelpButton = nullptr;
  fUpdateCheck = nullptr;
  if (fController != nullptr) {
    fHelpButton = dynamic_cast<QVTrackedMultistateButtonWidget*>(fController->FindWidgetForTag('help'));
    fUpdateCheck = dynamic_cast<QVUpdateCheckWidget*>(fController->FindWidgetForTag('UPDT'));
  }
  if (fUpdateCheck == nullptr) {
    // The fallback is made once and reused on a later call. In a 600 by 400 view it sits at (394,
    // 380), ending 6 pixels short of the right and bottom edges.
    if (fOwnedUpdateCheck == nullptr) fOwnedUpdateCheck = std::make_unique<QVUpdateCheckWidget>();
    fUpdateCheck = fOwnedUpdateCheck.get();
    fUpdateCheck->setBounds(getWidth() - 206, getHeight() - 20, 200, 14);
    addAndMakeVisible(fUpdateCheck);
  }
}

// The view and the host's container must change together, or the host would clip the view or leave
// a gap around it.
void QV_ViewComponent::processUIConfigChange() {
  if (!fBackground.isValid()) return;
  setSize(fBackground.getWidth(), fBackground.getHeight());
  setViewContainerSize(fBackground.getWidth(), fBackground.getHeight());
}

void QV_ViewComponent::SetControlHighliteInfo(const char* id, bool highlighted, int colour) {
  if (fController != nullptr) fController->SetControlHighliteInfo(id, highlighted, colour);
}

void QV_ViewComponent::UpdateParameter(const char* id) {
  if (fController != nullptr) fController->UpdateParameter(id);
}

void QV_ViewComponent::setViewContainerSize(long width, long height) {
  if (HostServices() != nullptr) HostServices()->setViewContainerSize(width, height);
}

// Pushes each parameter's current value to the widgets. It travels as a host change, so nothing is
// written back to the parameters.
void QV_ViewComponent::RefreshFromParameters() {
  QVEffectParameters* parameters = GetParameters();
  if (parameters == nullptr || fController == nullptr) return;
  const int count = parameters->QVGetNumberOfParameters();
  for (int i = 0; i < count; ++i) fController->UpdateParameter(parameters->GetParameterIdForParameterIndex(i));
}

QVEffectParameters* QV_ViewComponent::GetParameters() {
  return HostServices() != nullptr ? HostServices()->GetParameters() : nullptr;
}
double QV_ViewComponent::GetSampleRate() { return HostServices() != nullptr ? HostServices()->GetSampleRate() : 0; }
int QV_ViewComponent::GetNumberOfInputChannels() {
  return HostServices() != nullptr ? HostServices()->GetNumberOfInputChannels() : 0;
}
int QV_ViewComponent::GetNumberOfOutputChannels() {
  return HostServices() != nullptr ? HostServices()->GetNumberOfOutputChannels() : 0;
}

void QV_ViewComponent::paint(juce::Graphics& g) {
  if (!fBackground.isValid()) {
    g.fillAll(juce::Colour::greyLevel(0.5f));
    return;
  }
  g.drawImage(fBackground, juce::Rectangle<float>(0, 0, float(getWidth()), float(getHeight() - 1)),
              juce::RectanglePlacement::stretchToFit);
}

void QV_ViewComponent::mouseUp(const juce::MouseEvent& e) {
  // JUCE calls a component's own mouseUp before its listeners, so a value the button changes on
  // this click is already the new one here.
  if (fHelpButton != nullptr && e.eventComponent == fHelpButton && HostServices() != nullptr)
    HostServices()->SetShowToolTips(fHelpButton->GetValue(0) != 0);
}

// The peer may be embedded in the host's window, so its handle is turned into the number of its
// top-level window before comparing. When the window list cannot be read, or there is no peer,
// only the bounds and JUCE's own test decide.
bool QV_ViewComponent::hitTest(int x, int y) {
  if (juce::ComponentPeer* peer = getPeer()) {
    const std::optional<uint64_t> found = qv_windowAtPoint(0, localPointToGlobal(juce::Point<int>(x, y)));
    const auto own = uint64_t(reinterpret_cast<uintptr_t>(peer->getNativeHandle()));
    if (found.has_value() && *found != vxo::aax::TopLevelWindowNumberOf(own)) return false;
  }
  if (x < 0 || y < 0 || x >= getWidth() || y >= getHeight()) return false;
  return juce::Component::hitTest(x, y);
}

// ---- the plug-in's view

juce::Image VXODeskTether_ViewComponent::LoadLogo() {
  // The address of this very function leads to the plug-in's module; the path of the running
  // program would be the host's.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&VXODeskTether_ViewComponent::LoadLogo), &info) != 0 &&
      info.dli_fname != nullptr) {
    // The bundle is the nearest folder above the loaded module named as one.
    juce::File dir = juce::File(juce::String::fromUTF8(info.dli_fname)).getParentDirectory();
    // For X.vst3/Contents/x86_64-linux/X.so the walk sees x86_64-linux, then Contents, and finds
    // X.vst3 at depth 2. For X.lv2/X.so it stops at depth 0.
    for (int depth = 0; depth < 4 && !dir.isRoot(); ++depth, dir = dir.getParentDirectory()) {
      if (!dir.hasFileExtension(".vst3;.lv2")) continue;
      juce::Image image = juce::ImageFileFormat::loadFrom(dir.getChildFile("Contents/Resources/DeskTetherLogo.png"));
      if (image.isValid()) return image;
      // Only the nearest bundle counts: if its logo does not load, the search goes on beside the
      // running program, not in folders further up.
      break;
    }
  }
  return juce::ImageFileFormat::loadFrom(juce::File::getSpecialLocation(juce::File::currentApplicationFile)
                                             .getChildFile("Contents/Resources/DeskTetherLogo.png"));
}

VXODeskTether_ViewComponent::VXODeskTether_ViewComponent(QV_GUI_HostServices* services)
    : QV_ViewComponent(services) {
  // The order matters: the background gives the size, the controller must exist before the factory
  // gets it, InitUI searches the controller and places its fallback by the view's size, and the
  // host hears the final size last. An invalid logo leaves the default background.
  juce::Image logo = LoadLogo();
  if (logo.isValid()) SetBackground(logo);
  fController = std::make_unique<VXODeskTether_ParameterController>(this);
  if (services != nullptr)
    fController->SetParameterControllerAdapter(services->QVParameterControllerAdapterFactory(fController.get(), this));
  if (fBackground.isValid()) setSize(fBackground.getWidth(), fBackground.getHeight());
  InitUI();
  setViewContainerSize(getWidth(), getHeight());
}

VXODeskTether_ViewComponent::~VXODeskTether_ViewComponent() {
  // These two calls travel through the controller and its adapter to the data model, so they must
  // come before the controller is reset.
  fController->SetMeterDataNeeded(false);
  fController->SetAnalysisDataNeeded(false);
  // Detaches the children without deleting them; their owners do that afterwards.
  removeAllChildren();
  fOwnedUpdateCheck.reset();
  fController.reset();
}

void VXODeskTether_ViewComponent::paint(juce::Graphics& g) {
  // The base paint stops one pixel above the lower edge and a logo may have transparent parts. The
  // view is declared opaque, so every pixel needs a colour first.
  g.fillAll(juce::Colour::greyLevel(0.5f));
  QV_ViewComponent::paint(g);
}

// ---- the GUI objects

QV_AAX_CEffectGUI_Juce::QV_AAX_CEffectGUI_Juce() {
  // The toolkit must be running before the hook registers with it and before a view is made.
  juce::initialiseJuce_GUI();
  FinalShutdownHook::Install();
}

QV_AAX_CEffectGUI_Juce::~QV_AAX_CEffectGUI_Juce() { fView.reset(); }

void QV_AAX_CEffectGUI_Juce::CreateViewContainer() {
  AAX_IViewContainer* container = GetViewContainer();
  // The cast below relies on this type check. A container of another type is left alone and the
  // view stays unattached.
  if (fView == nullptr || container == nullptr || container->GetType() != AAX_eViewContainer_Type_NSView) return;
  // The native view of this toolkit is a component of the host's window.
  if (auto* parent = static_cast<juce::Component*>(container->GetPtr())) parent->addAndMakeVisible(fView.get());
}

// Only detaches: the view stays alive and can be attached again.
void QV_AAX_CEffectGUI_Juce::DeleteViewContainer() {
  if (fView == nullptr) return;
  if (juce::Component* parent = fView->getParentComponent()) parent->removeChildComponent(fView.get());
}

AAX_Result QV_AAX_CEffectGUI_Juce::GetViewSize(AAX_Point* size) const {
  if (fView == nullptr || size == nullptr) return AAX_ERROR_NULL_OBJECT;
  size->vert = float(fView->getHeight());
  size->horz = float(fView->getWidth());
  return AAX_SUCCESS;
}

AAX_Result QV_AAX_CEffectGUI_Juce::TimerWakeup() {
  if (fView != nullptr) fView->TimerWakeup();
  return AAX_SUCCESS;
}

AAX_Result QV_AAX_CEffectGUI_Juce::ParameterUpdated(AAX_CParamID id) {
  if (fView != nullptr) fView->UpdateParameter(id);
  return AAX_SUCCESS;
}

AAX_Result QV_AAX_CEffectGUI_Juce::SetControlHighlightInfo(AAX_CParamID id, bool highlighted, int32_t colour) {
  if (fView != nullptr) fView->SetControlHighliteInfo(id, highlighted, colour);
  return AAX_SUCCESS;
}

void QV_AAX_CEffectGUI_Juce::FinalShutdown() {
  TooltipWindowSlot().reset();
  vxo::aax::CloseNativeWindowList();
}

QV_GUI::~QV_GUI() {
  // This object is still counted, since the count drops in a base destructor that runs later. With
  // two editors open the first to close sees 2 and keeps the window; the second sees 1 and deletes
  // it.
  if (Count() == 1) TooltipWindowSlot().reset();
  DeleteViewContainer();
  // The view must go here, while this object can still serve as its host services.
  fView.reset();
}

juce::TooltipWindow* QV_GUI::SharedTooltipWindow() { return TooltipWindowSlot().get(); }

int QV_GUI::TooltipDelayMs() { return sTooltipDelayMs; }

void QV_GUI::CreateViewContents() {
  // Later editors share the first one's window and keep the delay in force, so tips switched on
  // stay on.
  if (TooltipWindowSlot() != nullptr) return;
  TooltipWindowSlot() = std::make_unique<juce::TooltipWindow>(nullptr, kTipsOffDelayMs);
  sTooltipDelayMs = kTipsOffDelayMs;
}

void QV_GUI::SetShowToolTips(bool show) {
  auto* tips = SharedTooltipWindow();
  if (tips == nullptr) return;
  // Tips are never truly disabled: off means a wait of 100000 ms, or 100 seconds, and on means no
  // wait. The window is shared, so this affects all open editors.
  sTooltipDelayMs = show ? 0 : kTipsOffDelayMs;
  tips->setMillisecondsBeforeTipAppears(sTooltipDelayMs);
}

void QV_GUI::setViewContainerSize(long width, long height) {
  if (AAX_IViewContainer* container = GetViewContainer()) {
    AAX_Point size;
    size.horz = float(width);
    size.vert = float(height);
    container->SetViewSize(size);
  }
}

QVEffectParameters* QV_GUI::GetParameters() {
  return dynamic_cast<QVEffectParameters*>(GetEffectParameters());
}

// A missing controller or a failed query gives 0, which callers must take as unknown before
// dividing by it.
double QV_GUI::GetSampleRate() {
  float rate = 0;
  if (GetController() == nullptr || GetController()->GetSampleRate(&rate) != AAX_SUCCESS) return 0;
  return rate;
}

int QV_GUI::GetNumberOfInputChannels() {
  AAX_EStemFormat stem = AAX_eStemFormat_None;
  if (GetController() == nullptr || GetController()->GetInputStemFormat(&stem) != AAX_SUCCESS) return 0;
  // The channel count is part of the stem format's value, so stereo gives 2.
  return AAX_STEM_FORMAT_CHANNEL_COUNT(stem);
}

int QV_GUI::GetNumberOfOutputChannels() {
  AAX_EStemFormat stem = AAX_eStemFormat_None;
  if (GetController() == nullptr || GetController()->GetOutputStemFormat(&stem) != AAX_SUCCESS) return 0;
  return AAX_STEM_FORMAT_CHANNEL_COUNT(stem);
}

QVParameterControllerAdapter* QV_GUI::QVParameterControllerAdapterFactory(QVParameterController* controller,
                                                                          QV_ViewComponent* view) {
  return new AAX_ParameterControllerAdapter(controller, view);
}

AAX_CEffectGUI* VXODeskTether_GUI::Create() { return new VXODeskTether_GUI(); }

void VXODeskTether_GUI::CreateViewContents() {
  // The base call comes first so that the shared tooltip window exists before the view and its
  // widgets.
  QV_GUI::CreateViewContents();
  fView = std::make_unique<VXODeskTether_ViewComponent>(this);
}
