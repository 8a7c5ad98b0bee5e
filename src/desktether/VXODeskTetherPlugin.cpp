// The plug-in formats' entry: JUCE's wrappers ask for the processor.
#include <juce_audio_processors/juce_audio_processors.h>

#include "desktether/VXODeskTether_EffectParameters.h"
#include "desktether/view/QVGUI.h"
#include "platform/aax/AAX_JuceProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() {
  gVXODeskTetherGUICreator = reinterpret_cast<void*>(&VXODeskTether_GUI::Create);
  return vxo::aax::CreateJuceProcessor();
}
