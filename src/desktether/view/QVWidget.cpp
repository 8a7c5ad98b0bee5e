/*
 * Gives every widget its parameter slots, touch count, highlights and a pop-up text field. Values,
 * touches and releases go out through the controller under the slot's nickname, and are not sent
 * while there is no controller or no nickname. PopupTextField() creates and poses a field;
 * accepting it calls the widget's PopupTextAccepted(), then Close() detaches it and PopupClosed()
 * parks it. Parking matters because a field is often closed from within its own key handling.
 */
#include "desktether/view/QVWidget.h"

#include "desktether/view/QVParameterController.h"

namespace {
constexpr unsigned kNoParameter = unsigned(-1);
}

QVWidget::QVWidget() {
  // The widget is drawn from a cached image, so a changed look shows only after Refresh() or
  // repaint().
  setBufferedToImage(true);
  setMouseCursor(juce::MouseCursor::NormalCursor);
}

QVWidget::~QVWidget() {
  // The controller's lists hold bare pointers, so the widget must leave them before it goes.
  if (fController != nullptr) fController->RemoveWidget(this);
  fPopup.reset();
  fClosedPopup.reset();
}

void QVWidget::SetParameterNicknames(std::vector<unsigned> nicknames) {
  // The three vectors run in parallel, one entry a slot; new nicknames therefore clear all
  // highlights.
  fNicknames = std::move(nicknames);
  fHighlighted.assign(fNicknames.size(), false);
  fHighlightColours.assign(fNicknames.size(), 0);
}

void QVWidget::SetController(QVParameterController* controller, bool idle) {
  // Leaving first also keeps a second call with the same controller from listing the widget twice;
  // a null controller just detaches.
  if (fController != nullptr) fController->RemoveWidget(this);
  fController = controller;
  if (fController != nullptr) fController->RegisterWidget(this, idle);
}

unsigned QVWidget::QueryParameterId(int slot) const {
  return slot >= 0 && size_t(slot) < fNicknames.size() ? fNicknames[size_t(slot)] : kNoParameter;
}

// Stores nothing itself: with notify 0 the call has no effect here.
void QVWidget::SetGenericParameterValue(int slot, double value, unsigned notify) {
  if (fNicknames.empty() || fController == nullptr || notify == 0) return;
  // The controller counts nesting, +1 here and -1 after, so a return between the two would leave
  // it raised.
  fController->SetHandlingUserUpdate(true);
  fController->BroadcastParameterUpdate(QueryParameterId(slot), value, this);
  fController->SetHandlingUserUpdate(false);
}

void QVWidget::Touch(unsigned slot) {
  // Counted even without a controller; each Touch() needs its Release() to bring the count back.
  ++fTouchCount;
  if (!fNicknames.empty() && fController != nullptr) fController->Touch(QueryParameterId(int(slot)));
}

void QVWidget::Release(unsigned slot) {
  --fTouchCount;
  if (!fNicknames.empty() && fController != nullptr) fController->Release(QueryParameterId(int(slot)));
}

void QVWidget::SetControlHighliteInfo(int slot, bool highlighted, int colour) {
  if (slot >= 0 && size_t(slot) < fNicknames.size()) {
    fHighlighted[size_t(slot)] = highlighted;
    fHighlightColours[size_t(slot)] = colour;
  }
  Refresh();
}

bool QVWidget::IsHighlighted(int slot) const {
  return slot >= 0 && size_t(slot) < fHighlighted.size() && fHighlighted[size_t(slot)];
}

int QVWidget::HighlightColour(int slot) const {
  return slot >= 0 && size_t(slot) < fHighlightColours.size() ? fHighlightColours[size_t(slot)] : 0;
}

void QVWidget::paint(juce::Graphics& g) {
  g.setColour(juce::Colours::black);
  g.drawRect(getLocalBounds(), 1);
}

void QVWidget::PopupTextField(int slot) {
  // A field already posed over this widget gives way to the new one.
  if (fPopup != nullptr) fPopup->Cancel();
  // Cancel() has moved the old field to fClosedPopup by now, so this assignment does not delete a
  // field still in use.
  fPopup = std::make_unique<QVPopupTextWidget>(GetPopupTextFieldInitialString(slot), this, unsigned(slot));
  fPopup->setBounds(GetPopupTextFieldBounds(slot));
  fPopup->pose();
}

void QVWidget::PopupClosed(QVPopupTextWidget* popup) {
  // The field may still be on the stack (its own key handling): it is kept
  // until the next one closes or the widget goes.
  if (fPopup.get() == popup) fClosedPopup = std::move(fPopup);
}

void QVWidget::MovePopupToSibling(bool forward) {
  juce::Component* parent = getParentComponent();
  if (parent == nullptr) {
    PopupTextField(forward ? 0 : GetNumberOfPopups() - 1);
    return;
  }
  const int count = parent->getNumChildComponents();
  const int self = parent->getIndexOfChildComponent(this);
  if (self < 0 || count == 0) return;
  // Walks the siblings as a ring and reaches this widget last, so a lone widget reopens its own
  // field. With four children and self 1, forward visits 2, 3, 0, 1 and backward 0, 3, 2, 1.
  for (int step = 1; step <= count; ++step) {
    int index = forward ? (self + step) % count : (self - step % count + count) % count;
    auto* w = dynamic_cast<QVWidget*>(parent->getChildComponent(index));
    if (w == nullptr || w->GetNumberOfPopups() < 1) continue;
    w->PopupTextField(forward ? 0 : w->GetNumberOfPopups() - 1);
    return;
  }
}

// ---- the pop-up field

QVPopupTextWidget::QVPopupTextWidget(const juce::String& text, QVWidget* widget, unsigned slot)
    : fWidget(widget), fSlot(slot) {
  setSelectAllWhenFocused(true);
  setText(text, false);
  if (widget != nullptr) setBounds(widget->getLocalBounds());
}

QVPopupTextWidget::~QVPopupTextWidget() {
  // Covers a field deleted while still posed.
  if (isCurrentlyModal(false)) exitModalState(0);
}

void QVPopupTextWidget::pose() {
  if (fWidget != nullptr) {
    // Scales with the widget: 24 high gives a 15 font, 48 gives 30. The text was set in the
    // constructor, so the font must also be applied to it.
    setFont(juce::Font(float(fWidget->getHeight()) * 15.0f / 24.0f));
    applyFontToAllText(getFont());
    fWidget->addAndMakeVisible(this);
  }
  enterModalState(true);
  grabKeyboardFocus();
}

void QVPopupTextWidget::Close() {
  if (fClosed) return;
  // Set first, so that a call coming back in through the steps below returns at once.
  fClosed = true;
  if (isCurrentlyModal(false)) exitModalState(fAccepted ? 1 : 0);
  if (fWidget != nullptr) {
    fWidget->removeChildComponent(this);
    fWidget->PopupClosed(this);
  }
}

void QVPopupTextWidget::Accept() {
  if (fClosed) return;
  fAccepted = true;
  // The modal state ends before the widget hears of the text, so its handler does not run under
  // it. The field is still attached then, and Popup() still returns it.
  if (isCurrentlyModal(false)) exitModalState(1);
  if (fWidget != nullptr) fWidget->PopupTextAccepted(this, fSlot);
  Close();
}

void QVPopupTextWidget::Cancel() {
  if (fClosed) return;
  fAccepted = false;
  Close();
}

void QVPopupTextWidget::returnPressed() {
  Accept();
  // The field still exists here, as PopupClosed() has only parked it.
  juce::TextEditor::returnPressed();
}

void QVPopupTextWidget::escapePressed() {
  Cancel();
  juce::TextEditor::escapePressed();
}

// A click elsewhere counts as Return, not as Escape.
void QVPopupTextWidget::inputAttemptWhenModal() { Accept(); }

bool QVPopupTextWidget::keyPressed(const juce::KeyPress& key) {
  // A parked field swallows late keys.
  if (fClosed) return true;
  const juce::ModifierKeys mods = key.getModifiers();
  if (key.getTextCharacter() == '.' && mods.isCommandDown()) {
    Cancel();
    return true;
  }
  if (key.getKeyCode() == juce::KeyPress::tabKey) {
    QVWidget* widget = fWidget;
    Accept();
    // Follows Accept(), so this field has closed before the next is posed; Shift-Tab goes
    // backward.
    if (widget != nullptr) widget->MovePopupToSibling(!mods.isShiftDown());
    return true;
  }
  return juce::TextEditor::keyPressed(key);
}
