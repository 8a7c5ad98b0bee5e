// Where the plug-in API core finds files of the application bundle (DSP
// object files, documentation sources) and reads the developer switch
// "DoxSource" of the application's user defaults. Main thread.
#pragma once

#include <cstdint>

// Looks a file name (with its extension) up among the application bundle's
// resources and writes its path as UTF-8 into the buffer, at most length-1
// characters, terminated; leaves the buffer as it was when there is none,
// when the name holds a '/' or when the path would not fit.
void VXOQueryPlugInImplementationPath(const char* fileName, char* buffer, int32_t length);

enum VXOPreferenceState : int32_t {
  kVXOPreferenceAbsent = 0,
  kVXOPreferenceIsString = 1,  // the text is in the buffer
  kVXOPreferenceNotString = 2,
};

// The application's platform preference "DoxSource": the folder that holds
// the plug-in documentation sources in developer mode. A text is written as
// UTF-8, at most length-1 bytes; one that does not fit leaves "".
VXOPreferenceState VXOQueryDoxSourcePreference(char* buffer, int32_t length);
// "DoxTarget": where the collected documentation appendix goes, read the same way.
VXOPreferenceState VXOQueryDoxTargetPreference(char* buffer, int32_t length);
