// The type popups' pictures and the progress bar's pieces as resource
// text: the equaliser band types 4278-4284 (in the order of KDXBandType),
// the compressor types 4295-4297, and the feedback window's bar ends and
// middle 234, 235 and 236.
#pragma once

#include <string>

std::string PopupPicturesText();
