// The console program: everything happens in VXOConsoleMain.
#include "shell/VxoConsoleMain.h"

int main(int argc, char** argv) { return VXOConsoleMain(argc, argv); }
