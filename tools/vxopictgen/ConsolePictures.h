// The console window's pictures as resource text: the tab strips' popup
// arrow ('PICT' 4305) and the TRV-2 block diagram with its mask ('PICT'
// 4298, 4299).
#pragma once

#include <string>

std::string ConsolePicturesText();
