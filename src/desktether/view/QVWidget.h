// The framework's widgets: the base with its generic parameter slots,
// touch, highlight and pop-up text fields, the pop-up field itself, the
// multistate button and the readout.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

class QVParameterController;
class QVPopupTextWidget;
struct VXOMeterData;

class QVWidget : public juce::Component, public juce::SettableTooltipClient {
 public:
  QVWidget();
  ~QVWidget() override;

  virtual void SetSampleRate(float /*rate*/) {}
  virtual int QueryNumberOfSupportedGenericParameters() { return int(fNicknames.size()); }
  virtual void SetGenericParameterValue(int slot, double value, unsigned notify);
  virtual void SetNthGenericMeter(int /*index*/, VXOMeterData* /*meter*/) {}
  virtual void SetControlHighliteInfo(int slot, bool highlighted, int colour);
  virtual void Refresh() { repaint(); }
  virtual void Idle() {}
  virtual void PopupTextAccepted(QVPopupTextWidget* /*popup*/, unsigned /*slot*/) {}
  virtual int GetNumberOfPopups() { return 0; }
  virtual void MovePopupToSibling(bool forward);
  virtual void PopupTextField(int slot);
  virtual juce::String GetPopupTextFieldInitialString(int /*slot*/) { return "0"; }
  virtual juce::Rectangle<int> GetPopupTextFieldBounds(int /*slot*/) { return getLocalBounds(); }
  virtual void Touch(unsigned slot);
  virtual void Release(unsigned slot);
  virtual void SetParameterScaler(double /*scaler*/, int /*slot*/) {}
  virtual void SetParameterStep(double /*step*/, int /*slot*/) {}
  virtual void SetDefaultValue(double /*value*/, int /*slot*/) {}
  virtual void SetMinValue(double /*value*/, int /*slot*/) {}
  virtual void SetMaxValue(double /*value*/, int /*slot*/) {}
  virtual void SetValue(double value, unsigned slot, bool notify) {
    SetGenericParameterValue(int(slot), value, notify ? 1u : 0u);
  }
  virtual double QueryDefaultValue(int /*slot*/) { return 0; }
  virtual double QueryMinValue(int /*slot*/) { return 0; }
  virtual double QueryMaxValue(int /*slot*/) { return 1; }
  virtual double QueryValue(int /*slot*/) { return 0; }
  virtual void SetStateNames(const char** /*names*/, int /*count*/) {}
  virtual void setLayoutBounds(int x, int y, int width, int height) { setBounds(x, y, width, height); }
  virtual void ResetMeterClips() {}

  void paint(juce::Graphics& g) override;
  void mouseEnter(const juce::MouseEvent&) override { updateMouseCursor(); }
  void mouseMove(const juce::MouseEvent&) override { updateMouseCursor(); }

  // The slot's nickname, or -1 for a slot out of range.
  unsigned QueryParameterId(int slot) const;
  void SetTag(uint32_t tag) { fTag = tag; }
  uint32_t Tag() const { return fTag; }
  // The widget shows the parameters of these nicknames, one a slot.
  void SetParameterNicknames(std::vector<unsigned> nicknames);
  // Joins the controller's lists (idle set: also its idle ticks).
  void SetController(QVParameterController* controller, bool idle = false);
  void ForgetController() { fController = nullptr; }
  QVParameterController* Controller() const { return fController; }
  bool IsHighlighted(int slot) const;
  int HighlightColour(int slot) const;
  int TouchCount() const { return fTouchCount; }
  // The field posed over this widget, if any.
  QVPopupTextWidget* Popup() const { return fPopup.get(); }
  void PopupClosed(QVPopupTextWidget* popup);

 protected:
  uint32_t fTag = 0;
  std::vector<unsigned> fNicknames;
  std::vector<bool> fHighlighted;
  std::vector<int> fHighlightColours;
  QVParameterController* fController = nullptr;
  int fTouchCount = 0;
  juce::Image fImage;
  juce::String fTooltipText;
  std::unique_ptr<QVPopupTextWidget> fPopup;
  std::unique_ptr<QVPopupTextWidget> fClosedPopup;
};

// A modal text field over a widget's slot. pose() makes it modal and
// returns at once: a plug-in may not run a nested modal loop in its host's
// message thread, so the answer arrives by the widget's PopupTextAccepted.
class QVPopupTextWidget : public juce::TextEditor {
 public:
  QVPopupTextWidget(const juce::String& text, QVWidget* widget, unsigned slot);
  ~QVPopupTextWidget() override;

  void pose();
  bool Accepted() const { return fAccepted; }
  unsigned Slot() const { return fSlot; }
  QVWidget* Widget() const { return fWidget; }

  bool keyPressed(const juce::KeyPress& key) override;
  void inputAttemptWhenModal() override;
  void returnPressed() override;
  void escapePressed() override;

 private:
  friend class QVWidget;
  void Accept();
  void Cancel();
  // Leaves the modal state and the widget; deletes this field later, on the
  // message thread, as the editor may still be on the stack.
  void Close();

  QVWidget* fWidget;
  unsigned fSlot;
  bool fAccepted = false;
  bool fClosed = false;
};

class QVTrackedMultistateButtonWidget : public QVWidget {
 public:
  double QueryValue(int slot) override { return GetValue(slot); }
  double GetValue(int slot) const { return slot == 0 ? double(fState) : 0; }
  void SetState(int state) { fState = state; }
  int State() const { return fState; }

 private:
  int fState = 0;
};

class QVParameterReadoutWidget : public QVWidget {
 public:
  static void SetDrawWindows(bool draw) { sDrawWindows = draw; }
  static bool DrawWindows() { return sDrawWindows; }

 private:
  static inline bool sDrawWindows = false;
};

// The target of native pop-up menu items: keeps the tag of the item chosen.
class QVPopupTarget_VXODeskTether {
 public:
  QVPopupTarget_VXODeskTether* init() {
    fSelectedItemId = 0;
    return this;
  }
  void handleItem(int senderTag) { fSelectedItemId = senderTag; }
  int selectedItemId() const { return fSelectedItemId; }

 private:
  int fSelectedItemId = 0;
};
