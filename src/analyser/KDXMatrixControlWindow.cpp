#include "analyser/KDXMatrixControlWindow.h"

KDXString gChanName("");
KDXMatrixControlServices* gMatrixControl = nullptr;
