// Dialog Manager stand-in: alert parameter texts and alerts, the app-modal
// loop of a window, and scripted answers. Until the standard dialogs exist
// an alert is written to standard error and answers its default item (1).
//
// Scripted answers: a queue of answers, one per modal dialog, app-modal
// window or sheet, taken in order by the next one that opens; tests push
// them, a running program loads them from a file (VXO_ANSWERS), one a line:
//   item N        presses item N (dialogs) or the control with id N
//   command CODE  sends the four-character command CODE to the window
//   text TEXT     types TEXT into the focused field, then the default button
//   cancel        the cancel item or button
//   choose PATH   a file chooser chooses the file or folder PATH
//   save PATH     a save chooser saves as PATH (a name, or a path)
// With no answer left the dialog waits for the user. Each one that opens
// logs "<kind> opened: <description>" (DescribeModalWindow: its title or
// message, its texts and its buttons); after an accepted quit none waits
// (EndModalLoopsForQuit).
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/carbon/MacWindows.h"
#include "platform/core/CoreTypes.h"

typedef SInt16 DialogItemIndex;
typedef void* ModalFilterUPP;

// Sets the texts that replace ^0 to ^3 in alert and dialog items.
void ParamText(ConstStr255Param p0, ConstStr255Param p1, ConstStr255Param p2, ConstStr255Param p3);
DialogItemIndex Alert(SInt16 alertID, ModalFilterUPP filter);
DialogItemIndex StopAlert(SInt16 alertID, ModalFilterUPP filter);
DialogItemIndex NoteAlert(SInt16 alertID, ModalFilterUPP filter);
DialogItemIndex CautionAlert(SInt16 alertID, ModalFilterUPP filter);

// Runs events for the window until QuitAppModalLoopForWindow: clicks and
// keys go to its controls (Return and Enter to the default button, Escape
// and Command-period to the cancel button), other windows get their
// updates through the modal event procedure, timers fire. paramErr for a
// window that does not exist.
OSStatus RunAppModalLoopForWindow(WindowRef window);
OSStatus QuitAppModalLoopForWindow(WindowRef window);

namespace vxo::carbon {
// Events of an app-modal loop that are not the window's own (updates of
// other windows, Apple events); the framework's dispatcher takes them.
using ModalEventProc = void (*)(EventRecord& event);
void SetModalEventProc(ModalEventProc proc);
// A quit accepted by the program: every app-modal loop that runs ends as
// if its cancel button were pressed (the button's command sent without a
// flash; 'not!' when it has none), and every later one ends so at once,
// without showing its window. The framework's own modal loops ask
// ModalQuitAccepted after each event. It holds for the rest of the process.
void EndModalLoopsForQuit();
bool ModalQuitAccepted();
// Asking again (a test that quits more than once in one process).
void ClearModalQuit();
// How a modal window's opening line describes it: its title (or, untitled,
// its first text), then its other texts, then its buttons with the answer
// that presses each, e.g.
//   Question | buttons: "Use Box" (default; command 'ok  '), "Use Console" (cancel)
// Line breaks inside a text read "\n", so that the description is one line.
std::string DescribeModalWindow(WindowRef window);
// The same from the parts (the framework's dialogs describe their items).
struct ModalButton {
  std::string title;
  std::string answer;  // how a scripted answer presses it ("item 2", "command 'ok  '")
  bool isDefault = false;
  bool isCancel = false;
};
std::string DescribeModal(const std::string& title, const std::vector<std::string>& texts,
                          const std::vector<ModalButton>& buttons);
// Flashes a push button (highlighted for 10 ticks) and presses it: its
// command goes to its window. Nothing for a button already highlighted or
// inactive. True when pressed.
bool PressButton(ControlRef button);
// What a window does with a mouse-down in its content (a global point):
// the control under it is clicked and tracked. True when a control took it.
bool ClickWindowControls(WindowRef window, Point global, EventModifiers modifiers);
// What a window does with a key: Return and Enter press the default
// button, Escape and Command-period the cancel button, Tab and Shift-Tab
// move the focus between text fields, other keys go to the focused
// control. True when taken.
bool KeyWindowControls(WindowRef window, const EventRecord& key);
}  // namespace vxo::carbon

namespace vxo::answers {

struct Answer {
  enum Kind { kItem, kCommand, kText, kCancel, kChoose, kSave };
  Kind kind = kCancel;
  SInt32 item = 0;      // kItem: from 1
  OSType command = 0;   // kCommand
  std::string text;     // kText, kChoose, kSave: as written (UTF-8)
};

// One line: true with the answer; false (and a reason) for a malformed one.
bool Parse(const std::string& line, Answer& out, std::string& error);
void Push(const Answer& answer);
// Reads a file of answers and queues them in order; blank lines and lines
// starting with '#' are skipped; a malformed line is logged and skipped.
// False when the file cannot be read.
bool LoadFile(const char* path);
// The next answer, taken off the queue; false when none is left.
bool Take(Answer& out);
size_t Pending();
void Clear();

// Logs "<kind> opened: <title>" and keeps the line (tests read it).
void LogOpening(const char* kind, const std::string& title);
const std::vector<std::string>& Openings();
void ClearOpenings();

// Answers an app-modal window or sheet: the kinds that act on windows
// (a control pressed, a command sent, text typed, cancel). cancelCommand is
// sent when the window has no cancel button; okCommand when a text answer
// finds no default button. A chooser's answer (choose, save) applies only
// to a chooser window (Navigation.h): typed into its name field, then OK.
// True when the answer was applied.
bool ApplyToWindow(WindowRef window, const Answer& answer, UInt32 okCommand, UInt32 cancelCommand);

}  // namespace vxo::answers
