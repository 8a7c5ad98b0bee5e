/*
 * Builds alert windows from resources, runs the event loop of app-modal windows, and lets queued
 * scripted answers press their buttons. An alert function goes through ShowAlert to
 * RunAppModalLoopForWindow; a button there sends its command, and the window's handler notes the
 * item and marks the loop as finished. Just before a loop waits for events it takes one queued
 * answer and applies it through the same button presses and commands. The parameter texts, the
 * stack of running loops, the quit flag, the answer queue and the list of openings are shared
 * globals without locks. ParamText has to come before the alert that uses its texts.
 */
#include "platform/carbon/Dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/Menus.h"
#include "platform/carbon/Resources.h"
#include "platform/cf/CFString.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/Files.h"
#include "platform/core/Clock.h"
#include "platform/core/Memory.h"
#include "platform/core/SystemLog.h"

namespace {

// Kept until the next ParamText call, so later alerts see the same texts.
std::string gParamText[4];

std::string FromPascal(ConstStr255Param p) {
  return p == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// Moves past each inserted text, so a "^1" inside a parameter is not expanded again and the loop
// must end. With "a^1" as parameter 0, "Save ^0?" becomes "Save a^1?": the marker is at 5 and the
// scan goes on at 8. "^4" stays as it is.
std::string Substituted(std::string text) {
  size_t i = 0;
  while (i + 1 < text.size()) {
    if (text[i] != '^' || text[i + 1] < '0' || text[i + 1] > '3') {
      ++i;
      continue;
    }
    const std::string& with = gParamText[text[i + 1] - '0'];
    text.replace(i, 2, with);
    i += with.size();
  }
  return text;
}

// Resource data is big-endian whatever the host, and the result is signed: bytes FF FE give -2.
SInt16 Be16(const UInt8* p) { return SInt16(UInt16(p[0]) << 8 | p[1]); }

struct AlertItem {
  Rect bounds;
  UInt8 type;
  std::string text;
};

// 'DITL': count - 1, then per item 4 placeholder bytes, bounds, type,
// counted data, padded to even. False for a malformed list.
bool ReadItems(Handle h, std::vector<AlertItem>& items) {
  const size_t size = size_t(GetHandleSize(h));
  const UInt8* p = reinterpret_cast<const UInt8*>(*h);
  if (size < 2) return false;
  // The stored number is one less than the count, so -1 means an empty list, which is read as a
  // success with no items.
  const int count = Be16(p) + 1;
  size_t at = 2;
  for (int i = 0; i < count; ++i) {
    // The fixed 14 bytes are checked before they are read, and the counted text again once its
    // length is known. On failure the items read so far stay in the vector, so the caller must go
    // by the result.
    if (at + 14 > size) return false;
    AlertItem item;
    item.bounds = Rect{Be16(p + at + 4), Be16(p + at + 6), Be16(p + at + 8), Be16(p + at + 10)};
    item.type = p[at + 12];
    const size_t n = p[at + 13];
    if (at + 14 + n > size) return false;
    item.text.assign(reinterpret_cast<const char*>(p + at + 14), n);
    // Items start at even offsets: 5 bytes of text make 19, so the next item is 20 further on.
    at += 14 + n + ((14 + n) & 1);
    items.push_back(item);
  }
  return true;
}

constexpr UInt32 kAlertItemCommand = 0x414C0000;  // 'AL' and the item number

// Lives on ShowAlert's stack and is reached by the handler through a raw pointer, so it has to
// outlast the window's modal loop.
struct AlertState {
  WindowRef window;
  DialogItemIndex result;
};

OSStatus AlertCommand(EventHandlerCallRef, EventRef event, void* data) {
  auto* state = static_cast<AlertState*>(data);
  HICommand command{};
  GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command);
  // The high half marks an alert item and the low half is its number: 0x414C0002 answers 2. Any
  // other command is left to other handlers. The record starts zeroed, so a failed parameter read
  // doesn't match either.
  if ((command.commandID & 0xFFFF0000) != kAlertItemCommand) return eventNotHandledErr;
  state->result = DialogItemIndex(command.commandID & 0xFFFF);
  QuitAppModalLoopForWindow(state->window);
  return noErr;
}

// An alert window from 'ALRT' alertID and its item list: buttons (item 1
// the default, item 2 the cancel button when it is one), texts with ^0 to
// ^3 replaced. Runs the app-modal loop until a button is pressed; the
// answer is its item number. Without the resources the alert is written
// to standard error and answers 1.
DialogItemIndex ShowAlert(const char* kind, SInt16 alertID) {
  std::vector<AlertItem> items;
  Handle alrt = GetResource('ALRT', alertID);
  Handle ditl = nullptr;
  // Ten bytes are needed: four 16-bit bounds, then the item list's resource ID at offset 8.
  if (alrt != nullptr && GetHandleSize(alrt) >= 10) {
    const UInt8* p = reinterpret_cast<const UInt8*>(*alrt);
    ditl = GetResource('DITL', Be16(p + 8));
  }
  std::string message;
  if (ditl == nullptr || !ReadItems(ditl, items)) {
    // No window can be built, so the parameter texts are joined by blanks, skipping empty ones
    // after the first, and the answer is that of item 1.
    message = gParamText[0];
    for (int i = 1; i < 4; ++i)
      if (!gParamText[i].empty()) message += " " + gParamText[i];
    std::fprintf(stderr, "%s alert %d: %s\n", kind, int(alertID), message.c_str());
    std::fflush(stderr);
    return 1;
  }
  // Reached only with an item list, which is looked up only after the alert resource passed its
  // size check; the eight bytes of bounds are therefore there.
  const UInt8* p = reinterpret_cast<const UInt8*>(*alrt);
  Rect bounds{Be16(p), Be16(p + 2), Be16(p + 4), Be16(p + 6)};
  WindowRef w = nullptr;
  if (CreateNewWindow(kMovableAlertWindowClass, 0, &bounds, &w) != noErr) return 1;
  for (size_t i = 0; i < items.size(); ++i) {
    const AlertItem& item = items[i];
    // The top bit is a flag apart from the kind, so 0x88 and 8 both make a static text. Kinds
    // other than 4 and 8 get no control but still use up a number, since i counts every item.
    const UInt8 type = item.type & 0x7F;
    const std::string text = Substituted(item.text);
    if (type == 4) {
      Str255 title;
      // A Pascal string holds at most 255 bytes; a longer title is cut.
      title[0] = UInt8(std::min<size_t>(text.size(), 255));
      std::memcpy(title + 1, text.data(), title[0]);
      ControlRef c = NewControl(w, &item.bounds, title, true, 0, 0, 1, 0, 0);
      const ControlID id{'ALRT', SInt32(i + 1)};
      SetControlID(c, &id);
      SetControlCommandID(c, kAlertItemCommand | UInt32(i + 1));
      if (i == 0) SetWindowDefaultButton(w, c);
      if (i == 1) SetWindowCancelButton(w, c);
    } else if (type == 8) {
      ControlRef c = nullptr;
      CreateControlOfKind(w, &item.bounds, kControlKindStaticText, &c);
      if (c != nullptr) SetControlData(c, kControlEntireControl, kControlStaticTextTextTag, Size(text.size()), text.data());
      // The first text that isn't empty becomes the window title and the text of the log line.
      if (message.empty()) message = text;
    }
  }
  CFStringRef title = CFStringCreateWithCString(nullptr, message.c_str(), kCFStringEncodingUTF8);
  if (title != nullptr) {
    SetWindowTitleWithCFString(w, title);
    CFRelease(title);
  }
  // The answer stays 1 if the loop ends without an item's command.
  AlertState state{w, 1};
  static const EventTypeSpec kCommand{kEventClassCommand, kEventCommandProcess};
  InstallWindowEventHandler(w, NewEventHandlerUPP(AlertCommand), 1, &kCommand, &state, nullptr);
  SystemLogWrite(LOG_NOTICE, (std::string(kind) + " alert " + std::to_string(alertID) + ": " + message).c_str());
  RunAppModalLoopForWindow(w);
  // A handler may have disposed of the window while the loop ran.
  if (IsValidWindowPtr(w)) DisposeWindow(w);
  return state.result;
}

// One running loop, held on the stack of its RunAppModalLoopForWindow call. gLoops has only the
// pointer, so each return after the push must pop it.
struct ModalLoop {
  WindowRef window;
  bool quit = false;
};
std::vector<ModalLoop*> gLoops;
vxo::carbon::ModalEventProc gModalEventProc = nullptr;
// Stays set until ClearModalQuit: running loops end one after another, and new ones return without
// showing their window.
bool gModalQuit = false;

// High byte first: 0x6F6B2020 gives "ok" and two blanks.
std::string FourCC(UInt32 code) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(char((code >> shift) & 0xFF));
  return s;
}

// One line of a text: line breaks as "\n", the rest as it is.
std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' || c == '\r')
      out += "\\n";
    else
      out.push_back(c);
  }
  return out;
}

// What a quit does to a window whose loop runs: its cancel button's
// command, as if pressed (no flash: nobody is watching), else 'not!'.
void CancelForQuit(WindowRef w) {
  ControlRef cancel = nullptr;
  GetWindowCancelButton(w, &cancel);
  UInt32 command = 0;
  if (cancel != nullptr) GetControlCommandID(cancel, &command);
  // Only sends the command; the caller leaves its loop itself, whether or not a handler reacts.
  vxo::carbon::SendWindowCommand(w, command != 0 ? command : 'not!');
}

// Allocated once and never freed, so the queue can still be used while static objects are being
// destroyed at exit. OpeningLines does the same.
std::deque<vxo::answers::Answer>& Queue() {
  static auto* q = new std::deque<vxo::answers::Answer>;
  return *q;
}
std::vector<std::string>& OpeningLines() {
  static auto* v = new std::vector<std::string>;
  return *v;
}

// With the content at top 100, left 50, the global point v 130, h 70 becomes v 30, h 20.
Point LocalOf(WindowRef w, Point global) {
  Rect content{0, 0, 0, 0};
  GetWindowBounds(w, kWindowContentRgn, &content);
  return Point{SInt16(global.v - content.top), SInt16(global.h - content.left)};
}

}  // namespace

void ParamText(ConstStr255Param p0, ConstStr255Param p1, ConstStr255Param p2, ConstStr255Param p3) {
  gParamText[0] = FromPascal(p0);
  gParamText[1] = FromPascal(p1);
  gParamText[2] = FromPascal(p2);
  gParamText[3] = FromPascal(p3);
}

// The filter is ignored in all four alerts, and the kind only labels the log and error lines;
// otherwise they behave alike.
DialogItemIndex Alert(SInt16 alertID, ModalFilterUPP) { return ShowAlert("Plain", alertID); }
DialogItemIndex StopAlert(SInt16 alertID, ModalFilterUPP) { return ShowAlert("Stop", alertID); }
DialogItemIndex NoteAlert(SInt16 alertID, ModalFilterUPP) { return ShowAlert("Note", alertID); }
DialogItemIndex CautionAlert(SInt16 alertID, ModalFilterUPP) { return ShowAlert("Caution", alertID); }

// ---- app-modal loops

void vxo::carbon::SetModalEventProc(ModalEventProc proc) { gModalEventProc = proc; }

// True means that the press was made, even if the button is gone by the end of the flash. A button
// whose hilite is not kControlNoPart, such as one already pressed, is refused.
bool vxo::carbon::PressButton(ControlRef button) {
  if (!IsValidControlHandle(button) || GetControlHilite(button) != kControlNoPart) return false;
  HiliteControl(button, kControlButtonPart);
  // The flash: 10 ticks on the one clock.
  vxo::clock::SleepFor(10 * vxo::clock::kNanosPerTick);
  if (!IsValidControlHandle(button)) return true;
  HiliteControl(button, kControlNoPart);
  UInt32 command = 0;
  GetControlCommandID(button, &command);
  // Sent last because a handler may dispose of the window and its button; neither is touched
  // afterwards.
  if (command != 0) vxo::carbon::SendWindowCommand(GetControlOwner(button), command);
  return true;
}

bool vxo::carbon::ClickWindowControls(WindowRef w, Point global, EventModifiers modifiers) {
  if (!IsValidWindowPtr(w)) return false;
  ControlRef c = nullptr;
  const Point local = LocalOf(w, global);
  if (FindControl(local, w, &c) == kControlNoPart || c == nullptr) return false;
  // An action of -1 tells the Control Manager to use the control's own action procedure while the
  // mouse is held.
  HandleControlClick(c, local, modifiers, reinterpret_cast<ControlActionUPP>(-1));
  return true;
}

// The order decides who gets a key: the cancel button, the default button, the focus change, then
// the focused control. False means that nothing took it.
bool vxo::carbon::KeyWindowControls(WindowRef w, const EventRecord& e) {
  if (!IsValidWindowPtr(w)) return false;
  const UInt8 code = UInt8((e.message & keyCodeMask) >> kKeyCodeShift);
  const UInt8 ch = UInt8(e.message & charCodeMask);
  ControlRef button = nullptr;
  if (code == 0x35 || (code == 0x2F && (e.modifiers & cmdKey))) {
    GetWindowCancelButton(w, &button);
    // These keys stop here even without a cancel button, unlike the default button's keys below,
    // which go on to the focused control.
    return button != nullptr && PressButton(button);
  }
  if (code == 0x24 || code == 0x34 || code == 0x4C) {
    GetWindowDefaultButton(w, &button);
    // Without a default button Return is the focused control's (a text of
    // several lines breaks its line).
    if (button != nullptr) return PressButton(button);
  }
  // With command or control held the key does not move the focus but goes to the focused control.
  if (code == 0x30 && !(e.modifiers & (cmdKey | controlKey))) {
    (e.modifiers & shiftKey) ? ReverseKeyboardFocus(w) : AdvanceKeyboardFocus(w);
    return true;
  }
  ControlRef focus = nullptr;
  GetKeyboardFocus(w, &focus);
  return focus != nullptr && HandleControlKey(focus, code, ch, e.modifiers) != kControlNoPart;
}

// Only sets the flag; each loop notices it on its next pass.
void vxo::carbon::EndModalLoopsForQuit() { gModalQuit = true; }
bool vxo::carbon::ModalQuitAccepted() { return gModalQuit; }
void vxo::carbon::ClearModalQuit() { gModalQuit = false; }

// An untitled question uses its first text as the head. Texts "Save?" and "Unsaved" with a default
// button Save answered by "item 1" give: Save? | Unsaved | buttons: "Save" (default; item 1).
std::string vxo::carbon::DescribeModal(const std::string& title, const std::vector<std::string>& texts,
                                       const std::vector<ModalButton>& buttons) {
  // A text longer than this is a listing, not a question: cut.
  constexpr size_t kLongestText = 1000;
  std::vector<std::string> rest;
  for (const std::string& t : texts)
    if (!t.empty()) rest.push_back(t.size() > kLongestText ? t.substr(0, kLongestText).append("...") : t);
  std::string head = title;
  if (head.empty() && !rest.empty()) {
    head = rest.front();
    rest.erase(rest.begin());
  }
  std::string line = OneLine(head);
  // A text equal to the title is left out, since ShowAlert titles its window with the first text
  // and it would appear twice.
  for (const std::string& t : rest)
    if (t != title) line += " | " + OneLine(t);
  if (!buttons.empty()) {
    line += " | buttons: ";
    for (size_t i = 0; i < buttons.size(); ++i) {
      const ModalButton& b = buttons[i];
      std::string how;
      if (b.isDefault) how = "default";
      if (b.isCancel) how += how.empty() ? "cancel" : ", cancel";
      if (!b.answer.empty()) how += (how.empty() ? "" : "; ") + b.answer;
      line += (i ? ", \"" : "\"") + OneLine(b.title) + "\"" + (how.empty() ? "" : " (" + how + ")");
    }
  }
  return line;
}

std::string vxo::carbon::DescribeModalWindow(WindowRef w) {
  if (!IsValidWindowPtr(w)) return std::string();
  CFStringRef cfTitle = nullptr;
  CopyWindowTitleAsCFString(w, &cfTitle);
  const std::string title = vxo::cf::UTF8Of(cfTitle);
  if (cfTitle) CFRelease(cfTitle);
  ControlRef defaultButton = nullptr, cancelButton = nullptr;
  GetWindowDefaultButton(w, &defaultButton);
  GetWindowCancelButton(w, &cancelButton);
  std::vector<std::string> texts;
  std::vector<ModalButton> buttons;
  for (ControlRef c : ControlsOfWindow(w)) {
    // Hidden controls are left out, so the line tells only what a user could see.
    if (!IsControlVisible(c)) continue;
    ControlKind kind{};
    GetControlKind(c, &kind);
    if (kind.kind == kControlKindStaticText) {
      texts.push_back(ControlText(c));
    } else if (kind.kind == kControlKindPushButton) {
      ModalButton b;
      CFStringRef t = nullptr;
      CopyControlTitleAsCFString(c, &t);
      b.title = vxo::cf::UTF8Of(t);
      if (t) CFRelease(t);
      b.isDefault = c == defaultButton;
      b.isCancel = c == cancelButton;
      ControlID id{0, 0};
      GetControlID(c, &id);
      UInt32 command = 0;
      GetControlCommandID(c, &command);
      // "cancel" answers the cancel button; the others by id, else by command.
      if (!b.isCancel) {
        if (id.id != 0)
          b.answer = "item " + std::to_string(id.id);
        else if (command != 0)
          b.answer = "command '" + FourCC(command) + "'";
      }
      buttons.push_back(b);
    }
  }
  return DescribeModal(title, texts, buttons);
}

OSStatus RunAppModalLoopForWindow(WindowRef w) {
  if (!IsValidWindowPtr(w)) return paramErr;
  ModalLoop loop{w};
  // Registered before any command can be sent: a scripted answer may press a button before the
  // first event, and QuitAppModalLoopForWindow must already find this loop.
  gLoops.push_back(&loop);
  if (gModalQuit) {
    // Nothing more is asked once the quit is accepted.
    SystemLogWrite(LOG_NOTICE, ("App-modal window not shown, the program is quitting: " +
                                vxo::carbon::DescribeModalWindow(w)).c_str());
    // The window's handlers still get a cancel command, so their owner sees an outcome although
    // nothing was shown.
    CancelForQuit(w);
    gLoops.pop_back();
    return noErr;
  }
  ShowWindow(w);
  SelectWindow(w);
  // Logged before an answer is taken, so the question comes ahead of its effects in the log.
  vxo::answers::LogOpening("App-modal window", vxo::carbon::DescribeModalWindow(w));
  vxo::answers::Answer answer;
  // Each loop takes at most one answer, and it is used up even if it doesn't fit the window; the
  // loop then waits for the user. If the answer ends the loop, no event is read.
  if (vxo::answers::Take(answer)) vxo::answers::ApplyToWindow(w, answer, 'ok  ', 'not!');
  // The window is checked on each pass because a command handler may have disposed of it.
  while (!loop.quit && IsValidWindowPtr(w)) {
    if (gModalQuit) {
      // Accepted inside this loop (the quit event came through it) or an
      // inner one: this window ends as cancelled.
      SystemLogWrite(LOG_NOTICE, "App-modal window ended as cancelled: the program is quitting");
      CancelForQuit(w);
      break;
    }
    EventRecord e;
    // The wait is one tick, so a finished loop or an accepted quit is noticed even when no events
    // arrive.
    if (!WaitNextEvent(everyEvent, &e, 1, nullptr)) continue;
    switch (e.what) {
      case mouseDown: {
        WindowRef hit = nullptr;
        const WindowPartCode part = FindWindow(e.where, &hit);
        // This makes the window modal: a click anywhere else only beeps.
        if (hit != w) {
          SysBeep(1);
          break;
        }
        if (part == inDrag) {
          DragWindow(w, e.where, nullptr);
          break;
        }
        if (part == inContent) vxo::carbon::ClickWindowControls(w, e.where, e.modifiers);
        break;
      }
      case keyDown:
      case autoKey:
        vxo::carbon::KeyWindowControls(w, e);
        break;
      case updateEvt:
        if (reinterpret_cast<WindowRef>(e.message) == w) {
          BeginUpdate(w);
          DrawControls(w);
          EndUpdate(w);
        } else if (gModalEventProc != nullptr) {
          gModalEventProc(e);
        } else {
          // An empty update still clears the window's update region; without it the same update
          // event would keep coming back.
          BeginUpdate(reinterpret_cast<WindowRef>(e.message));
          EndUpdate(reinterpret_cast<WindowRef>(e.message));
        }
        break;
      default:
        if (gModalEventProc != nullptr) gModalEventProc(e);
        break;
    }
  }
  // Loops nest on the call stack, so inner ones have already popped theirs and the last entry is
  // this one.
  gLoops.pop_back();
  return noErr;
}

// Only marks the loop, which ends when control is back at its while test; an outer loop marked
// during an inner one has to wait for the inner one to return. paramErr means that no loop runs
// for this window.
OSStatus QuitAppModalLoopForWindow(WindowRef w) {
  for (ModalLoop* loop : gLoops)
    if (loop->window == w) {
      loop->quit = true;
      return noErr;
    }
  return paramErr;
}

// ---- scripted answers

bool vxo::answers::Parse(const std::string& raw, Answer& out, std::string& error) {
  std::string line = raw;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  const size_t space = line.find(' ');
  const std::string word = line.substr(0, space);
  const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
  out = Answer{};
  if (word == "cancel" && rest.empty()) {
    out.kind = Answer::kCancel;
    return true;
  }
  // The blank is required but the text may be empty: "text " empties the field, while "text" alone
  // is an unknown answer.
  if (word == "text" && space != std::string::npos) {
    out.kind = Answer::kText;
    out.text = rest;
    return true;
  }
  if ((word == "choose" || word == "save") && !rest.empty()) {
    out.kind = word == "choose" ? Answer::kChoose : Answer::kSave;
    out.text = rest;
    return true;
  }
  if (word == "item") {
    // At most six digits are let through, so stol can neither throw nor overflow. "item 12" gives
    // 12; "item 0" passes here and is refused below.
    if (rest.empty() || rest.size() > 6 || rest.find_first_not_of("0123456789") != std::string::npos) {
      error = "item wants a number from 1";
      return false;
    }
    out.kind = Answer::kItem;
    out.item = SInt32(std::stol(rest));
    if (out.item < 1) {
      error = "item wants a number from 1";
      return false;
    }
    return true;
  }
  if (word == "command") {
    // Exactly four bytes, blanks included, so the code 'ok  ' must be written with both trailing
    // blanks.
    if (rest.size() != 4) {
      error = "command wants a four-character code";
      return false;
    }
    out.kind = Answer::kCommand;
    // Each byte is made unsigned first, or a character above 0x7F would sign-extend over the bytes
    // already gathered.
    for (char c : rest) out.command = (out.command << 8) | UInt8(c);
    return true;
  }
  error = "unknown answer \"" + word + "\"";
  return false;
}

void vxo::answers::Push(const Answer& answer) { Queue().push_back(answer); }

// True means that the file was read, even if some lines were refused: those are logged and
// skipped. Answers are added behind those already queued.
bool vxo::answers::LoadFile(const char* path) {
  // Read as every outside file is: a regular file only, opened without
  // blocking (a FIFO would hold start-up for ever, a device never ends),
  // and no larger than any list of answers.
  constexpr size_t kLargestFile = 1 << 20;
  std::string text;
  const OSErr err = path == nullptr ? OSErr(paramErr) : vxo::carbon::ReadRegularFile(path, kLargestFile, text);
  if (err != noErr) {
    const char* why = err == notAFileErr       ? " (not a regular file)"
                      : err == fsDataTooBigErr ? " (larger than 1 MiB)"
                                               : "";
    SystemLogWrite(LOG_WARNING, (std::string("Scripted answers: cannot read ") + (path ? path : "") + why).c_str());
    return false;
  }
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // A line longer than this is not an answer.
  constexpr size_t kLongestLine = 4096;
  while (std::getline(in, line)) {
    // Counts blank, comment and refused lines too, so the logged number matches the file.
    ++number;
    if (line.size() > kLongestLine) {
      SystemLogWrite(LOG_WARNING, ("Scripted answers: " + std::string(path) + ":" + std::to_string(number) +
                                   ": line too long")
                                      .c_str());
      continue;
    }
    while (!line.empty() && line.back() == '\r') line.pop_back();
    // A comment needs its # in the first column; after a leading blank the line is parsed and
    // refused.
    if (line.empty() || line[0] == '#') continue;
    Answer a;
    std::string error;
    if (!Parse(line, a, error)) {
      SystemLogWrite(LOG_WARNING,
                     ("Scripted answers: " + std::string(path) + ":" + std::to_string(number) + ": " + error).c_str());
      continue;
    }
    Push(a);
  }
  return true;
}

// Oldest first; out is left alone when the queue is empty.
bool vxo::answers::Take(Answer& out) {
  if (Queue().empty()) return false;
  out = Queue().front();
  Queue().pop_front();
  return true;
}

size_t vxo::answers::Pending() { return Queue().size(); }
void vxo::answers::Clear() { Queue().clear(); }

// The line is also kept in memory, and the list grows until ClearOpenings.
void vxo::answers::LogOpening(const char* kind, const std::string& title) {
  std::string line = std::string(kind) + " opened: " + title;
  SystemLogWrite(LOG_NOTICE, line.c_str());
  OpeningLines().push_back(std::move(line));
}

// A reference to the live list, so copy it if it must outlast the next opening or clear.
const std::vector<std::string>& vxo::answers::Openings() { return OpeningLines(); }
void vxo::answers::ClearOpenings() { OpeningLines().clear(); }

// False means that the answer could not be carried out: an invalid window, no such item, a press
// refused, or no file chooser.
bool vxo::answers::ApplyToWindow(WindowRef w, const Answer& a, UInt32 okCommand, UInt32 cancelCommand) {
  if (!IsValidWindowPtr(w)) return false;
  switch (a.kind) {
    case Answer::kItem: {
      ControlRef c = vxo::carbon::ControlWithIDNumber(w, a.item);
      if (c == nullptr) return false;
      ControlKind kind{};
      GetControlKind(c, &kind);
      if (kind.kind == kControlKindPushButton) return vxo::carbon::PressButton(c);
      // A check box toggles, so repeating the answer undoes it, while a radio button is only ever
      // turned on. The value is set directly, and the control's command, if it has one, is sent
      // afterwards.
      if (kind.kind == kControlKindCheckBox) SetControl32BitValue(c, GetControl32BitValue(c) ? 0 : 1);
      if (kind.kind == kControlKindRadioButton) SetControl32BitValue(c, 1);
      UInt32 command = 0;
      GetControlCommandID(c, &command);
      if (command != 0) vxo::carbon::SendWindowCommand(w, command);
      return true;
    }
    case Answer::kCommand:
      vxo::carbon::SendWindowCommand(w, a.command);
      return true;
    case Answer::kText: {
      ControlRef focus = nullptr;
      GetKeyboardFocus(w, &focus);
      // The field is emptied first so that the typed text replaces what was there. Without a
      // focused control the text is dropped, yet the window is still confirmed below.
      if (focus != nullptr) {
        CFStringRef empty = CFStringCreateWithCString(nullptr, "", kCFStringEncodingUTF8);
        SetControlData(focus, kControlEntireControl, kControlEditTextCFStringTag, sizeof empty, &empty);
        if (empty) CFRelease(empty);
        vxo::carbon::TypeIntoControl(focus, a.text.c_str());
      }
      ControlRef button = nullptr;
      GetWindowDefaultButton(w, &button);
      if (button != nullptr) return vxo::carbon::PressButton(button);
      if (okCommand != 0) vxo::carbon::SendWindowCommand(w, okCommand);
      return true;
    }
    case Answer::kChoose:
    case Answer::kSave: {
      // The chooser's name field ('NAVC' 4) takes the path; OK decides.
      const ControlID fieldID{'NAVC', 4};
      ControlRef field = nullptr;
      ControlRef ok = nullptr;
      GetControlByID(w, &fieldID, &field);
      GetWindowDefaultButton(w, &ok);
      // Both are needed before anything is typed; a window without them is left as it was.
      if (field == nullptr || ok == nullptr) {
        SystemLogWrite(LOG_WARNING, ("Scripted answers: \"" + std::string(a.kind == Answer::kChoose ? "choose" : "save") +
                                     "\" answers only a file chooser")
                                        .c_str());
        return false;
      }
      CFStringRef empty = CFStringCreateWithCString(nullptr, "", kCFStringEncodingUTF8);
      SetControlData(field, kControlEntireControl, kControlEditTextCFStringTag, sizeof empty, &empty);
      if (empty) CFRelease(empty);
      vxo::carbon::TypeIntoControl(field, a.text.c_str());
      return vxo::carbon::PressButton(ok);
    }
    case Answer::kCancel: {
      ControlRef cancel = nullptr;
      GetWindowCancelButton(w, &cancel);
      if (cancel != nullptr) return vxo::carbon::PressButton(cancel);
      // Used when there is no cancel button. With a command of 0 nothing is sent, and the answer
      // still counts as applied.
      if (cancelCommand != 0) vxo::carbon::SendWindowCommand(w, cancelCommand);
      return true;
    }
  }
  return false;
}
