// The parameter controller of a plug-in view: carries values between the
// view's widgets and the parameter host, through an adapter so that the
// same widgets serve any host.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class QVWidget;
class QVParameterController;
class QV_GUI_JuceContentView;
class AAX_IController;
class VXOAdapter_AAX_CEffectParameters;
struct VXOPlugInParameterTuple;

// Every operation answers a neutral default: a controller without a host
// still works.
class QVParameterControllerAdapter {
 public:
  virtual ~QVParameterControllerAdapter() = default;
  virtual void BroadcastParameterUpdate(unsigned /*id*/, double /*value*/, QVWidget* /*source*/) {}
  virtual void UpdateParameter(unsigned /*id*/) {}
  virtual void addWidgetToHost(QVWidget* /*widget*/) {}
  virtual juce::Component* QueryHostComponent() { return nullptr; }
  virtual double QueryParameterValue(unsigned /*id*/) { return 0; }
  virtual double QueryParameterMinValue(unsigned /*id*/) { return 0; }
  virtual double QueryParameterMaxValue(unsigned /*id*/) { return 0; }
  virtual double QueryParameterDefaultValue(unsigned /*id*/) { return 0; }
  virtual double QueryParameterScaler(unsigned /*id*/) { return 0; }
  virtual double QueryParameterStep(unsigned /*id*/) { return 0; }
  virtual const char* const* QueryStateNames(unsigned /*id*/) { return nullptr; }
  virtual const char* QueryParameterName(unsigned /*id*/) { return nullptr; }
  virtual const VXOPlugInParameterTuple* QueryParameterTupleForId(unsigned /*id*/) { return nullptr; }
  virtual void Touch(unsigned /*id*/) {}
  virtual void Release(unsigned /*id*/) {}
  virtual int GetParameterIndexForParameterId(unsigned /*id*/) { return -1; }
  virtual unsigned GetParameterIdForParameterIndex(int /*index*/) { return unsigned(-1); }
  virtual int GetNumberOfParameters() { return 0; }
  virtual int QueryNthMeterFromNickname(unsigned /*id*/) { return 0; }
  virtual void* QueryNthMeter(int /*index*/) { return nullptr; }
  virtual int QueryNumMeters() { return 0; }
  virtual bool QueryAnalysisDataNeeded() { return false; }
  virtual bool QueryMeterDataNeeded() { return false; }
  virtual void SetAnalysisDataNeeded(bool /*needed*/) {}
  virtual void SetMeterDataNeeded(bool /*needed*/) {}
  virtual double QuerySampleRate() { return 44100; }
  virtual bool HostHandledClick(unsigned /*id*/, const juce::MouseEvent& /*event*/) { return false; }
  virtual void Idle() {}
};

class QVParameterController {
 public:
  static constexpr int kIdleIntervalMs = 33;
  explicit QVParameterController(juce::Component* view);
  virtual ~QVParameterController();
  QVParameterController(const QVParameterController&) = delete;
  QVParameterController& operator=(const QVParameterController&) = delete;

  virtual void BroadcastParameterUpdate(unsigned id, double value, QVWidget* source);
  // One tick of the idle timer.
  virtual void Idle();

  void UpdateParameter(unsigned id);
  void UpdateParameter(const char* id);
  QVWidget* FindWidgetForTag(uint32_t tag) const;
  // Appends the widget to the widget list and, with idle set, the idle list.
  void RegisterWidget(QVWidget* widget, bool idle);
  void RemoveWidget(QVWidget* widget);
  int SetControlHighliteInfo(const char* id, bool highlighted, int colour);
  void ResetAllMeterClips(QVWidget* except);
  void Touch(unsigned id);
  void Release(unsigned id);
  void SetAnalysisDataNeeded(bool needed);
  void SetMeterDataNeeded(bool needed);
  void SetHandlingUserUpdate(bool handling) { fUserUpdateNesting += handling ? 1 : -1; }
  int UserUpdateNesting() const { return fUserUpdateNesting; }
  // Takes ownership; the previous adapter is deleted.
  void SetParameterControllerAdapter(QVParameterControllerAdapter* adapter) { fAdapter.reset(adapter); }
  QVParameterControllerAdapter* Adapter() const { return fAdapter.get(); }
  juce::Component* View() const { return fView; }

 private:
  class IdleTimer : public juce::Timer {
   public:
    explicit IdleTimer(QVParameterController& owner) : fOwner(owner) {}
    void timerCallback() override { fOwner.Idle(); }

   private:
    QVParameterController& fOwner;
  };

  juce::Component* fView;
  std::vector<QVWidget*> fWidgets;
  std::vector<QVWidget*> fIdleWidgets;
  std::unique_ptr<QVParameterControllerAdapter> fAdapter;
  IdleTimer fIdleTimer{*this};
  int fUserUpdateNesting = 0;
};

class VXODeskTether_ParameterController : public QVParameterController {
 public:
  using QVParameterController::QVParameterController;
  void BroadcastParameterUpdate(unsigned id, double value, QVWidget* source) override {
    QVParameterController::BroadcastParameterUpdate(id, value, source);
  }
};

// The link to the plug-in's own data model, reached through the view's
// host services.
class AAX_ParameterControllerAdapter : public QVParameterControllerAdapter {
 public:
  AAX_ParameterControllerAdapter(QVParameterController* controller, QV_GUI_JuceContentView* view);

  void BroadcastParameterUpdate(unsigned id, double value, QVWidget* source) override;
  void UpdateParameter(unsigned id) override;
  void addWidgetToHost(QVWidget* widget) override;
  juce::Component* QueryHostComponent() override;
  double QueryParameterValue(unsigned id) override;
  double QueryParameterMinValue(unsigned id) override;
  double QueryParameterMaxValue(unsigned id) override;
  double QueryParameterDefaultValue(unsigned id) override;
  double QueryParameterScaler(unsigned id) override;
  double QueryParameterStep(unsigned id) override;
  const char* const* QueryStateNames(unsigned id) override;
  const char* QueryParameterName(unsigned id) override;
  const VXOPlugInParameterTuple* QueryParameterTupleForId(unsigned id) override;
  void Touch(unsigned id) override;
  void Release(unsigned id) override;
  int GetParameterIndexForParameterId(unsigned id) override;
  unsigned GetParameterIdForParameterIndex(int index) override;
  int GetNumberOfParameters() override;
  int QueryNthMeterFromNickname(unsigned id) override;
  void* QueryNthMeter(int index) override;
  int QueryNumMeters() override;
  bool QueryAnalysisDataNeeded() override;
  bool QueryMeterDataNeeded() override;
  void SetAnalysisDataNeeded(bool needed) override;
  void SetMeterDataNeeded(bool needed) override;
  double QuerySampleRate() override;
  bool HostHandledClick(unsigned id, const juce::MouseEvent& event) override;
  void Idle() override;

  // The host's modifier set of a click: shift, control, option, command in
  // bits 0 to 3, the secondary button in bit 4. Command is Ctrl and Option
  // Alt, as in the console; the console's Control (the Super key) is not in
  // the toolkit's modifier set here, so bit 1 stays clear.
  static uint32_t ModifiersOf(const juce::ModifierKeys& keys);

 private:
  QVParameterController* fController;
  QV_GUI_JuceContentView* fView;
  VXOAdapter_AAX_CEffectParameters* fDataModel = nullptr;
  AAX_IController* fAAXController = nullptr;
  bool fSawClip = false;
};
