/*
 * Forwards the calls of the idle tick and the DeskTether callback to the window server, the
 * framework's idler, the Process Manager and the console window. The one piece of state is the
 * port that SaveGraphicsPort stores and RestoreGraphicsPort puts back, so the two belong around
 * the same stretch of drawing. FirstFloatingWindow or FirstDocumentWindow starts a walk through
 * the windows, and NextVisibleWindow carries it on.
 */
#include "shell/ShellIdleServices.h"

#include "console/KDXVXOConsoleWindow.h"
#include "control/VXODeskTether.h"
#include "framework/KDXIdleTask.h"
#include "framework/KDXScreenUpdates.h"
#include "framework/TWind.h"
#include "framework/TWindManager.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/Processes.h"

bool ShellIdleServices::IsFloatingApplicationMode() { return gWindowServer.QueryFloatingAppMode(); }

// Both flags start false, and the front process need match only one of the two serial numbers.
bool ShellIdleServices::HostOrConsoleIsFront() {
  ProcessSerialNumber front{}, self{};
  const ProcessSerialNumber host = gWindowServer.QueryHostingApp();
  GetFrontProcess(&front);
  GetCurrentProcess(&self);
  Boolean isHost = false, isSelf = false;
  SameProcess(&front, &host, &isHost);
  SameProcess(&front, &self, &isSelf);
  return isHost || isSelf;
}

// The framework's counter, so that the tick's hold nests with every other.
void ShellIdleServices::DisableScreenUpdates() { KDXDisableScreenUpdates(); }
void ShellIdleServices::EnableScreenUpdates() { KDXEnableScreenUpdates(); }

void ShellIdleServices::SaveGraphicsPort() { GetPort(&fSavedPort); }

// Until the first save fSavedPort is null and the current port is left alone. Restoring does not
// clear it, so a second restore sets the same port again.
void ShellIdleServices::RestoreGraphicsPort() {
  if (fSavedPort != nullptr) SetPort(fSavedPort);
}

void ShellIdleServices::IdleWindows() { gWindowServer.IdleWindows(); }
void ShellIdleServices::RunIdleTasks() { gIdler.RunTasks(); }

TWind* ShellIdleServices::FirstFloatingWindow() { return gWindowServer.FloatingLayer(); }
TWind* ShellIdleServices::FirstDocumentWindow() { return gWindowServer.DocumentLayer(); }
// Through the floating layer, then on into the document layer.
TWind* ShellIdleServices::NextVisibleWindow(TWind* window) { return window->NextWindow(1); }
bool ShellIdleServices::IsVisible(TWind* window) { return window->IsVisible(); }
void ShellIdleServices::Hide(TWind* window) { window->Hide(); }
void ShellIdleServices::Show(TWind* window) { window->Show(); }

bool ShellIdleServices::SetConsoleUtilityWindowState(bool on) {
  KDXVXOConsoleWindow* console = QueryVXOConsoleWindow();
  if (console == nullptr) return false;
  console->SetUtilityWindowState(on);
  return true;
}

void ShellIdleServices::SendPingToPlugin() { VXOSendPingToPlugin(); }
