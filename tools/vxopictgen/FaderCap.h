// The fader cap's resources ('IndC' 4112, 'PICT' 4112 to 4115) as resource text.
#pragma once

#include <string>

std::string FaderCapText();
