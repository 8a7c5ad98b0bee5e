// The console program: everything happens in VXOConsoleMain.
#include "framework/VxoConsoleMain.h"

int main(int argc, char** argv) { return VXOConsoleMain(argc, argv); }
