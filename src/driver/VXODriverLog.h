// The driver's logging: two levelled prints over the kernel log, governed by
// one global level that user space sets through the device's
// "DriverLoggingLevel" property (0 at load). VXOdlog prints a message of a
// level at most the current one, cut to 1023 characters; VXOdprintf is the
// verbose print, shown from level 5 on. Messages that must always appear
// use IOLog. Any thread.
#pragma once

#include <atomic>

#include "platform/kernel/IOTypes.h"

extern std::atomic<SInt32> com_quorva_driver_VXOgLoggingLevelImpl;

void com_quorva_driver_VXOdlogImpl_10_6(SInt32 level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void com_quorva_driver_VXOdprintfImpl_10_6(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define VXOdlog com_quorva_driver_VXOdlogImpl_10_6
#define VXOdprintf com_quorva_driver_VXOdprintfImpl_10_6

// The level from which the verbose print shows.
constexpr SInt32 kVXODriverVerboseLevel = 5;
