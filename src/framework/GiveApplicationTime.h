// GiveApplicationTime: lets timers and other processes run for at most one
// tick while a long operation (a box reset, a flash erase) holds the main
// thread. Main thread only.
#pragma once

void GiveApplicationTime();
