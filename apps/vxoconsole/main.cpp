// The console program.
#include "framework/KDXDebug.h"

int main() {
  dprintf_level(0, "VXOConsole starting\n");
  dprintf_level(0, "VXOConsole quit\n");
  return 0;
}
