#include "analyser/KDXMatrixControlWindow.h"

KDXString gChanName("");
