// The Cocoa controls a window controller's outlets name, over the controls
// of a window loaded from an interface file: a button (enabled or not,
// its action the control's command), a popup button (items counted from 0
// here, as Cocoa counts them), a text field showing a text in a colour
// (over static text), and a matrix of radio cells (one radio button a
// row, one cell selected). Not owned: the window owns its controls. Main
// thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/Controls.h"

class NSButton {
 public:
  explicit NSButton(ControlRef control = nullptr) : fControl(control) {}
  void setEnabled(bool enabled);
  bool isEnabled() const;
  ControlRef control() const { return fControl; }

 private:
  ControlRef fControl;
};

class NSPopUpButton {
 public:
  explicit NSPopUpButton(ControlRef control = nullptr) : fControl(control) {}
  long numberOfItems() const;
  // -1 when nothing is selected.
  long indexOfSelectedItem() const;
  // Outside the items: nothing selected.
  void selectItemAtIndex(long index);
  ControlRef control() const { return fControl; }

 private:
  ControlRef fControl;
};

struct NSColor {
  RGBColor rgb;
  static NSColor blackColor() { return NSColor{RGBColor{0, 0, 0}}; }
  static NSColor redColor() { return NSColor{RGBColor{0xFFFF, 0, 0}}; }
  bool operator==(const NSColor& o) const {
    return rgb.red == o.rgb.red && rgb.green == o.rgb.green && rgb.blue == o.rgb.blue;
  }
};

class NSTextField {
 public:
  explicit NSTextField(ControlRef control = nullptr) : fControl(control) {}
  void setStringValue(const char* utf8);
  std::string stringValue() const;
  void setTextColor(const NSColor& color);
  // Black until a colour is set.
  NSColor textColor() const;
  void setHidden(bool hidden);
  bool isHidden() const;
  ControlRef control() const { return fControl; }

 private:
  ControlRef fControl;
};

// The cells are the radio buttons, row 0 first, each with a command of its
// own (its action). A click on a cell selects it alone before its action
// reaches the window's controller: make the matrix after the controller
// has loaded its window, so that it hears the command first.
class NSMatrix {
 public:
  explicit NSMatrix(std::vector<ControlRef> cells);
  ~NSMatrix();
  NSMatrix(const NSMatrix&) = delete;
  NSMatrix& operator=(const NSMatrix&) = delete;
  long numberOfRows() const { return long(fCells.size()); }
  // The one column is 0; outside the cells nothing changes.
  void selectCellAtRow(long row, long column);
  // -1 when no cell is selected.
  long selectedRow() const;
  ControlRef cellAtRow(long row) const;

 private:
  static OSStatus CommandHandler(EventHandlerCallRef call, EventRef event, void* matrix);
  std::vector<ControlRef> fCells;
  EventHandlerRef fCommands = nullptr;
};

namespace vxo::cocoa {
// The control of a window by signature and id; null when there is none.
ControlRef ControlOf(WindowRef window, OSType signature, SInt32 id);
}  // namespace vxo::cocoa
