// The developer dump of box 0's channel-strip DSP data ('dsPd', a command
// of the maintenance handler, VXOUpdateFirmwareCommandHandler): the 96
// words of the strip block and the 12 words of its band history, as raw
// words and as named fields. Main thread only.
#pragma once

#include <cstdio>

// Writes to the standard output.
void DumpTRVVXOStripParameters();
// The same dump into out (tests).
void DumpTRVVXOStripParameters(FILE* out);

