/*
 * Polls every box through the shared system model, if one exists.
 */
#include "mixer/KDXMixerPaneWindowIdle.h"

#include "model/VXOSystemModel.h"

void KDXMixerPaneWindowIdle::Idle() {
  if (gVXOSystemModel) gVXOSystemModel->PollAllBoxData();
}
