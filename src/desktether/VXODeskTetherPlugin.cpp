// The plug-in formats' entry: JUCE's wrappers ask for the processor.
#include <juce_audio_processors/juce_audio_processors.h>

#include "platform/aax/AAX_JuceProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return vxo::aax::CreateJuceProcessor(); }
