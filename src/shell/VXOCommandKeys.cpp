/*
 * Command keys are registered with the server as a pair of shared functions, Name and Run, plus a
 * number that is really the address of a stored NamedAction. The server hands that number back,
 * and the functions cast it to find the text or the action. The server must therefore exist before
 * anything is registered.
 */
#include "shell/VXOCommandKeys.h"

#include "console/KDXVXOConsoleWindow.h"

#include <deque>

#include "framework/KDXCommandKeyServer.h"

void (*gVXOHighPowerModeCommand)() = [] {
  if (KDXVXOConsoleWindow* window = QueryVXOConsoleWindow()) window->HandleHighPowerModeCommand();
};
void (*gVXOToggleCommandKeysWindow)() = ToggleCommandKeysWindowVisibility;

namespace {

struct NamedAction {
  KDXString name;
  void (*action)();
};

// The registrations live as long as the process (the server keeps their addresses).
std::deque<NamedAction>& Actions() {
  // A deque, because push_back leaves existing elements where they are; a vector would move them
  // as it grows and invalidate the addresses already given out.
  static auto* actions = new std::deque<NamedAction>;
  return *actions;
}

void Name(long reference, KDXString& name) { name = reinterpret_cast<NamedAction*>(reference)->name; }
void Run(long reference) {
  if (auto action = reinterpret_cast<NamedAction*>(reference)->action) action();
}

// The Carbon modifier bits added up: command 256, option 2048 and control 4096.
constexpr SInt32 kCommandOptionControl = 6400;

}  // namespace

SInt32 VXORegisterCommandKey(UInt8 key, SInt32 modifiers, OSType command, const char* name, void (*action)()) {
  // Checked before the entry is stored, so a refused registration leaves nothing behind.
  if (gCommandKeyServer == nullptr) return -1;
  Actions().push_back({KDXString(name), action});
  return SInt32(gCommandKeyServer->AddCommandKey(key, modifiers, command,
                                                 long(reinterpret_cast<intptr_t>(&Actions().back())), Name, Run,
                                                 nullptr, false));
}

void KDXRegisterBuiltInCommandKeys() {
  VXORegisterCommandKey(80, kCommandOptionControl, 'hiPr', "Enable High Power Mode",
                        [] { gVXOHighPowerModeCommand(); });
  gCommandKeysWindowKeyIndex = VXORegisterCommandKey(90, kCommandOptionControl, 'cmdk',
                                                     "Hide/Show Command Keys Window",
                                                     [] { gVXOToggleCommandKeysWindow(); });
}
