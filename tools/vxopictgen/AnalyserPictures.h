// The analyser's pictures as resource text: the graph tags 'PICT' 5500 (a
// light tag, for dark graph backgrounds) and 5501 (a dark tag, for light
// ones), each on white, which the graphs copy transparent.
#pragma once

#include <string>

std::string AnalyserPicturesText();
