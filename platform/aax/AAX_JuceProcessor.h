// A JUCE audio processor that carries the plug-in's first effect as the
// host plug-in interface describes it, so that JUCE's LV2 and VST3
// wrappers present it to a DAW:
// - layouts: the components' input stem formats (mono, stereo), in and
//   out alike;
// - parameters: the effect's host parameters, made when the processor is
//   (hosts instantiate to scan), with the master bypass as the bypass;
// - the effect is initialised on the first prepareToPlay or state call;
// - state: every chunk ('elck' first), as chunk records;
// - processBlock: the component's process procedure, one context;
// - the run loop of the thread that initialised the effect is turned by
//   a timer on the message thread every 100 ms.
#pragma once

namespace juce {
class AudioProcessor;
}

namespace vxo::aax {
juce::AudioProcessor* CreateJuceProcessor();

// The plug-in format the host loaded this code as ("vst3", "lv2"); null
// outside a format's wrapper.
const char* LoadedPluginFormat();
// The operating system's platform name as the plug-in reports it.
const char* OSPlatformName();
}  // namespace vxo::aax
