/*
 * Offers Cocoa-style buttons, pop-up menus, text fields and one-choice matrices on top of Carbon
 * controls. Enabled state, text, colour and selection live in the controls and are read from
 * there, so a change made through Carbon shows up here too. With a null control, setters do
 * nothing and getters answer a fixed default. The matrix also handles its window's commands, to
 * move the selection when a cell is used.
 */
#include "platform/cocoa/NSControls.h"

#include "platform/carbon/Menus.h"
#include "platform/cf/CFString.h"

void NSButton::setEnabled(bool enabled) {
  if (fControl == nullptr) return;
  if (enabled)
    EnableControl(fControl);
  else
    DisableControl(fControl);
}

bool NSButton::isEnabled() const { return fControl != nullptr && IsControlEnabled(fControl); }

long NSPopUpButton::numberOfItems() const {
  MenuRef menu = fControl != nullptr ? vxo::carbon::PopupMenuOf(fControl) : nullptr;
  return menu != nullptr ? long(CountMenuItems(menu)) : 0;
}

long NSPopUpButton::indexOfSelectedItem() const {
  if (fControl == nullptr) return -1;
  const SInt32 value = GetControl32BitValue(fControl);  // items count from 1 there
  // With three items, value 3 gives index 2, while 0 and 4 both give -1.
  return value >= 1 && value <= numberOfItems() ? long(value - 1) : -1;
}

void NSPopUpButton::selectItemAtIndex(long index) {
  if (fControl == nullptr) return;
  // An index out of range, -1 included, stores 0, which indexOfSelectedItem reads back as -1.
  SetControl32BitValue(fControl, index >= 0 && index < numberOfItems() ? SInt32(index + 1) : 0);
}

ControlRef vxo::cocoa::ControlOf(WindowRef window, OSType signature, SInt32 id) {
  if (window == nullptr) return nullptr;
  const ControlID cid{signature, id};
  ControlRef control = nullptr;
  return GetControlByID(window, &cid, &control) == noErr ? control : nullptr;
}

void NSTextField::setStringValue(const char* utf8) {
  if (fControl == nullptr) return;
  // Null text clears the field. Bytes that are not valid UTF-8 make s null, hence the check before
  // the release.
  CFStringRef s = CFStringCreateWithCString(nullptr, utf8 != nullptr ? utf8 : "", kCFStringEncodingUTF8);
  SetControlData(fControl, kControlEntireControl, kControlStaticTextCFStringTag, sizeof s, &s);
  if (s != nullptr) CFRelease(s);
}

std::string NSTextField::stringValue() const {
  CFStringRef s = nullptr;
  if (fControl == nullptr ||
      GetControlData(fControl, kControlEntireControl, kControlStaticTextCFStringTag, sizeof s, &s, nullptr) != noErr ||
      s == nullptr)
    return std::string();
  const std::string text = vxo::cf::UTF8Of(s);
  // The reference received above belongs to this method, and is released only once the text has
  // been copied out.
  CFRelease(s);
  return text;
}

void NSTextField::setTextColor(const NSColor& color) {
  if (fControl == nullptr) return;
  ControlFontStyleRec style{};
  // The whole style record is written back below, so it is read first to keep the font and the
  // other flags.
  GetControlData(fControl, kControlEntireControl, kControlFontStyleTag, sizeof style, &style, nullptr);
  style.flags = SInt16(style.flags | kControlUseForeColorMask);
  style.foreColor = color.rgb;
  SetControlData(fControl, kControlEntireControl, kControlFontStyleTag, sizeof style, &style);
}

NSColor NSTextField::textColor() const {
  ControlFontStyleRec style{};
  // Without the flag, foreColor holds no chosen colour, so black is the answer.
  if (fControl == nullptr ||
      GetControlData(fControl, kControlEntireControl, kControlFontStyleTag, sizeof style, &style, nullptr) != noErr ||
      !(style.flags & kControlUseForeColorMask))
    return NSColor::blackColor();
  return NSColor{style.foreColor};
}

void NSTextField::setHidden(bool hidden) {
  if (fControl != nullptr) HIViewSetVisible(fControl, !hidden);
}

bool NSTextField::isHidden() const { return fControl == nullptr || !IsControlVisible(fControl); }

namespace {
const EventTypeSpec kCommandProcess{kEventClassCommand, kEventCommandProcess};
}

// The last cell that is not null decides the window, so the cells must share one. The handler is
// given this pointer, so the matrix must stay at its address while the handler is installed.
NSMatrix::NSMatrix(std::vector<ControlRef> cells) : fCells(std::move(cells)) {
  WindowRef window = nullptr;
  for (ControlRef c : fCells)
    if (c != nullptr) window = GetControlOwner(c);
  if (window != nullptr)
    InstallEventHandler(GetWindowEventTarget(window), CommandHandler, 1, &kCommandProcess, this, &fCommands);
}

NSMatrix::~NSMatrix() {
  // A later command would otherwise call the handler with a destroyed matrix.
  if (fCommands != nullptr) RemoveEventHandler(fCommands);
}

// There is only column 0, and a position out of range leaves the selection alone. Writing to each
// cell keeps a single one on: row 1 of three gives 0, 1, 0.
void NSMatrix::selectCellAtRow(long row, long column) {
  if (column != 0 || row < 0 || row >= numberOfRows()) return;
  for (size_t i = 0; i < fCells.size(); ++i)
    if (fCells[i] != nullptr) SetControl32BitValue(fCells[i], long(i) == row ? 1 : 0);
}

long NSMatrix::selectedRow() const {
  for (size_t i = 0; i < fCells.size(); ++i)
    if (fCells[i] != nullptr && GetControl32BitValue(fCells[i]) != 0) return long(i);
  return -1;
}

ControlRef NSMatrix::cellAtRow(long row) const {
  return row >= 0 && row < numberOfRows() ? fCells[size_t(row)] : nullptr;
}

OSStatus NSMatrix::CommandHandler(EventHandlerCallRef, EventRef event, void* self) {
  auto* matrix = static_cast<NSMatrix*>(self);
  HICommand command{};
  if (GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command) ==
      noErr) {
    // A cell command of 0 means that none is set, so it must not match an event whose command is 0
    // as well.
    for (size_t i = 0; i < matrix->fCells.size(); ++i) {
      UInt32 cellCommand = 0;
      if (matrix->fCells[i] != nullptr && GetControlCommandID(matrix->fCells[i], &cellCommand) == noErr &&
          cellCommand != 0 && cellCommand == command.commandID)
        matrix->selectCellAtRow(long(i), 0);
    }
  }
  return eventNotHandledErr;  // the cell's action goes on to the controller
}
