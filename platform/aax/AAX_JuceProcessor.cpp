/*
 * Carries one effect of a collection inside a juce::AudioProcessor: JUCE's calls go in as calls on
 * the effect, its controller and its process procedure, and parameter news comes back through
 * callbacks. CreateJuceProcessor builds the processor, whose constructor wraps each parameter the
 * effect describes. The first prepareToPlay or setStateInformation initialises the effect, once a
 * process procedure has been looked up and the stem formats are set. processBlock then lays the
 * buffer out as a context for that procedure. An open editor owns the GUI object and acts as its
 * view container.
 */
#include "platform/aax/AAX_JuceProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

#include "platform/aax/AAX_CEffectGUI.h"
#include "platform/aax/AAX_CEffectParameters.h"
#include "platform/aax/AAX_Descriptions.h"
#include "platform/cf/CFRunLoop.h"

namespace vxo::aax {
namespace {

// Shows one effect parameter to JUCE. Values are not stored here: reads ask the parameter and
// writes go through the effect, so the effect keeps the one copy.
class BridgeParameter : public juce::AudioProcessorParameterWithID {
 public:
  BridgeParameter(AAX_CEffectParameters& effect, AAX_IParameter& p)
      : juce::AudioProcessorParameterWithID(juce::ParameterID(p.Identifier().Get(), 1), p.Name().Get()),
        fEffect(effect),
        fParameter(p) {
    // Both callbacks capture this object, so they must be cleared before it goes; the Processor's
    // destructor does that.
    p.fOnChange = [this](double v) { sendValueChangedMessageToListeners(float(v)); };
    p.fGesture = [this](bool touch) {
      if (touch) beginChangeGesture();
      else endChangeGesture();
    };
  }
  float getValue() const override { return float(fParameter.GetNormalizedValue()); }
  void setValue(float v) override { fEffect.SetParameterNormalizedValue(fParameter.Identifier().Get(), v); }
  float getDefaultValue() const override { return float(fParameter.GetNormalizedDefaultValue()); }
  int getNumSteps() const override { return int(fParameter.GetNumberOfSteps()); }
  bool isDiscrete() const override { return fParameter.GetType() == AAX_eParameterType_Discrete; }
  bool isBoolean() const override { return fParameter.ValueKind() == AAX_eValueBool; }
  bool isAutomatable() const override { return fParameter.Automatable(); }
  juce::String getText(float v, int maxLength) const override {
    AAX_CString text;
    // A length of zero or less means no limit to JUCE and is passed on as -1.
    if (!fParameter.GetNormalizedValueString(v, maxLength > 0 ? maxLength : -1, &text)) return {};
    return juce::String::fromUTF8(text.Get());
  }
  float getValueForText(const juce::String& text) const override {
    double n;
    // Text the parameter cannot parse yields the current value, so a mistyped entry changes
    // nothing.
    if (!fParameter.GetNormalizedValueFromString(AAX_CString(text.toRawUTF8()), &n)) return getValue();
    return float(n);
  }

 private:
  AAX_CEffectParameters& fEffect;
  AAX_IParameter& fParameter;
};

// Turns the initialising thread's run loop from the message thread.
class RunLoopTimer : public juce::Timer {
 public:
  // Zero seconds with return-after-source makes this a short pass that does not wait, so the
  // message thread is not held up.
  void timerCallback() override { CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true); }
};

// The plug-in window: the host's view container (a native view, this
// component) for the plug-in's GUI object, its timer, and the parameter
// news handed to the message thread.
class Editor : public juce::AudioProcessorEditor,
               public AAX_IViewContainer,
               private juce::Timer,
               private juce::AudioProcessorParameter::Listener {
 public:
  static constexpr int kTimerWakeupMs = 50;
  Editor(juce::AudioProcessor& processor, AAX_CEffectGUI* gui, AAX_CEffectParameters& effect,
         AAX_IController& controller)
      : juce::AudioProcessorEditor(processor), fGUI(gui) {
    setSize(1, 1);
    // The GUI gets its effect and controller before its container, and its size is asked for last.
    // If it reports none, the size set so far stands.
    fGUI->Initialize(&effect, &controller);
    fGUI->SetViewContainer(this);
    AAX_Point size;
    if (fGUI->GetViewSize(&size) == AAX_SUCCESS) setSize(int(size.horz), int(size.vert));
    for (auto* p : processor.getParameters()) p->addListener(this);
    startTimer(kTimerWakeupMs);
  }
  ~Editor() override {
    // The timer and the listeners call into the GUI, so both are cut off before it is deleted. The
    // GUI also loses its container first, as this window is going away.
    stopTimer();
    for (auto* p : processor.getParameters()) p->removeListener(this);
    fGUI->SetViewContainer(nullptr);
    fGUI.reset();
  }

  int32_t GetType() override { return AAX_eViewContainer_Type_NSView; }
  // The class has several bases, so the cast picks the Component part before the type is lost;
  // whoever takes the pointer must cast it back to juce::Component*.
  void* GetPtr() override { return static_cast<juce::Component*>(this); }
  AAX_Result SetViewSize(AAX_Point& size) override {
    // Sizes below one pixel are refused and leave the window as it is; fractions are cut off, so
    // 640.7 becomes 640.
    if (size.horz < 1 || size.vert < 1) return AAX_ERROR_INVALID_PARAMETER_ID;
    setSize(int(size.horz), int(size.vert));
    return AAX_SUCCESS;
  }
  AAX_Result HandleParameterMouseDown(AAX_CParamID id, uint32_t modifiers) override {
    // Plain clicks are left to the plug-in. The same answer is given below when the parameter, the
    // host context or the menu is missing, so success means a menu was shown.
    if ((modifiers & AAX_eModifiers_SecondaryButton) == 0 || id == nullptr) return AAX_ERROR_UNIMPLEMENTED;
    juce::AudioProcessorParameter* parameter = ParameterOf(id);
    auto* host = getHostContext();
    if (parameter == nullptr || host == nullptr) return AAX_ERROR_UNIMPLEMENTED;
    auto menu = host->getContextMenuForParameter(parameter);
    if (menu == nullptr) return AAX_ERROR_UNIMPLEMENTED;
    menu->showNativeMenu(getMouseXYRelative());
    return AAX_SUCCESS;
  }

 private:
  juce::AudioProcessorParameter* ParameterOf(const char* id) const {
    for (auto* p : processor.getParameters())
      if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*>(p))
        if (withID->paramID == id) return p;
    return nullptr;
  }
  void timerCallback() override { fGUI->TimerWakeup(); }
  // Any thread (automation comes on the audio thread): the GUI hears of it
  // on the message thread, while the window still exists.
  void parameterValueChanged(int index, float) override {
    // JUCE reports a position in the processor's list while the GUI goes by the string ID, so the
    // ID is looked up here and copied into the posted call.
    auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*>(processor.getParameters()[index]);
    if (withID == nullptr) return;
    juce::Component::SafePointer<Editor> self(this);
    const juce::String id = withID->paramID;
    juce::MessageManager::callAsync([self, id] {
      if (self != nullptr) self->fGUI->ParameterUpdated(id.toRawUTF8());
    });
  }
  void parameterGestureChanged(int, bool) override {}

  std::unique_ptr<AAX_CEffectGUI> fGUI;
};

// Any stem whose channel count is not one is treated as stereo.
juce::AudioChannelSet SetOfStem(uint32_t stem) {
  return AAX_STEM_FORMAT_CHANNEL_COUNT(stem) == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

class Processor : public juce::AudioProcessor {
 public:
  Processor(std::unique_ptr<AAX_ICollection> collection, const AAX_IEffectDescriptor& effect)
      : juce::AudioProcessor(BusesProperties()
                                 .withInput("Input", juce::AudioChannelSet::stereo(), true)
                                 .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
        fCollection(std::move(collection)),
        fDescription(effect),
        fEffect(effect.EffectParametersCreator()()) {
    // The parameters must be described before the manager is walked, since the loop below bridges
    // just those present at that moment.
    fEffect->DescribeParameters();
    AAX_CString bypassID;
    fEffect->GetMasterBypassParameter(&bypassID);
    AAX_CParameterManager& manager = fEffect->ParameterManager();
    for (int32_t i = 0; i < manager.NumParameters(); ++i) {
      AAX_IParameter* p = manager.GetParameter(i);
      auto* bridge = new BridgeParameter(*fEffect, *p);
      if (p->Identifier() == bypassID) fBypass = bridge;
      // The base class takes ownership of the bridge; fBypass merely points at one of them.
      addParameter(bridge);
    }
  }

  ~Processor() override {
    fTimer.stopTimer();
    if (fEffect->IsInitialized()) fEffect->Uninitialize();
    // The bridge parameters outlive the effect (the base class owns them).
    AAX_CParameterManager& manager = fEffect->ParameterManager();
    for (int32_t i = 0; i < manager.NumParameters(); ++i) {
      manager.GetParameter(i)->fOnChange = nullptr;
      manager.GetParameter(i)->fGesture = nullptr;
    }
  }

  const juce::String getName() const override {
    return fDescription.Names().empty() ? juce::String() : juce::String(fDescription.Names().front());
  }
  bool acceptsMidi() const override { return false; }
  bool producesMidi() const override { return false; }
  double getTailLengthSeconds() const override { return 0; }
  int getNumPrograms() override { return 1; }
  int getCurrentProgram() override { return 0; }
  void setCurrentProgram(int) override {}
  const juce::String getProgramName(int) override { return {}; }
  void changeProgramName(int, const juce::String&) override {}
  bool hasEditor() const override { return fDescription.GUICreator() != nullptr; }
  juce::AudioProcessorEditor* createEditor() override {
    auto create = reinterpret_cast<AAX_CCreateEffectGUIProc>(fDescription.GUICreator());
    AAX_CEffectGUI* gui = create != nullptr ? create() : nullptr;
    // No creator and a creator that returns null both end as no editor; otherwise the Editor takes
    // ownership of the GUI.
    if (gui == nullptr) return nullptr;
    return new Editor(*this, gui, *fEffect, fController);
  }
  juce::AudioProcessorParameter* getBypassParameter() const override { return fBypass; }

  bool isBusesLayoutSupported(const BusesLayout& layout) const override {
    const juce::AudioChannelSet in = layout.getMainInputChannelSet(), out = layout.getMainOutputChannelSet();
    if (in != out) return false;
    for (const AAX_IComponentDescriptor& c : fDescription.Components())
      for (const auto& p : c.ProcessProcs()) {
        AAX_CPropertyValue stem = 0;
        // One procedure with a matching input stem is enough: a stereo stem accepts stereo in and
        // out, but not mono in with stereo out.
        if (p.properties.GetProperty(AAX_eProperty_InputStemFormat, &stem) && SetOfStem(stem) == in) return true;
      }
    return false;
  }

  void prepareToPlay(double sampleRate, int) override {
    // The rate and the stem formats go into the controller before Start, because the effect may
    // ask for them while it initialises.
    fController.fSampleRate = float(sampleRate);
    ChooseProcessProc();
    Start();
  }
  void releaseResources() override {}

  void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override {
    // At most two channels are handed over; further ones stay untouched. Input and output pointers
    // name the same samples, so the procedure works in place. For mono the second entry stays
    // null.
    const int channels = std::min(buffer.getNumChannels(), 2);
    if (fProc == nullptr || channels == 0) return;
    const float* in[2] = {};
    float* out[2] = {};
    for (int c = 0; c < channels; ++c) {
      in[c] = buffer.getReadPointer(c);
      out[c] = buffer.getWritePointer(c);
    }
    int32_t length = buffer.getNumSamples();
    // The context's fields in the order the component declared them.
    void* fields[3] = {in, out, &length};
    // Each declared index gets the pointer its kind calls for: with output declared as 0 and input
    // as 1, fields[0] becomes out and fields[1] becomes in. Indices of 3 and up are skipped, as
    // the array has three slots.
    for (const auto& f : fFields)
      if (f.first < 3) fields[f.first] = f.second == kAAX_Field_AudioIn ? static_cast<void*>(in)
                                         : f.second == kAAX_Field_AudioOut ? static_cast<void*>(out)
                                                                           : static_cast<void*>(&length);
    // The procedure takes a begin and an end pointer; here the range holds a single context.
    void* const contexts[1] = {fields};
    fProc(contexts, contexts + 1);
  }

  // Hosts ask for the state while they instantiate to scan: before the
  // instance is prepared or given a state, the effect's chunks are those
  // of an effect not yet initialised.
  void getStateInformation(juce::MemoryBlock& dest) override {
    const std::vector<uint8_t> bytes = WriteChunkRecords(CollectChunks(*fEffect));
    dest.replaceAll(bytes.data(), bytes.size());
  }

  void setStateInformation(const void* data, int size) override {
    // Chunks are restored into an initialised effect, so initialisation cannot run later over the
    // restored state. Data that fails to parse restores nothing.
    Start();
    std::vector<ChunkRecord> records;
    if (size < 0 || !ReadChunkRecords(static_cast<const uint8_t*>(data), size_t(size), &records)) return;
    RestoreChunks(*fEffect, records);
  }

 private:
  // The effect's own initialisation, once, when the host first means to
  // use the instance.
  void Start() {
    if (fEffect->IsInitialized()) return;
    // A host may set the state before it prepares; the lookup then happens here, so the controller
    // has its stem formats before Initialize.
    if (fProc == nullptr) ChooseProcessProc();
    fEffect->Initialize(&fController);
    fTimer.startTimer(100);
  }

  // The procedure of the component for the current layout (not while
  // processing: the host prepares before it plays).
  void ChooseProcessProc() {
    const juce::AudioChannelSet in = getChannelLayoutOfBus(true, 0);
    const AAX_EStemFormat stem = in.size() == 1 ? AAX_eStemFormat_Mono : AAX_eStemFormat_Stereo;
    fController.fInputStem = fController.fOutputStem = stem;
    // Cleared first, so that a layout without a match leaves no stale procedure and processBlock
    // leaves the buffer as it came. The search does not stop at a hit: with several matches the
    // last one wins, and its component's fields go with it.
    fProc = nullptr;
    fFields.clear();
    for (const AAX_IComponentDescriptor& c : fDescription.Components())
      for (const auto& p : c.ProcessProcs()) {
        AAX_CPropertyValue s = 0;
        if (p.properties.GetProperty(AAX_eProperty_InputStemFormat, &s) && s == stem) {
          fProc = p.proc;
          fFields = c.Fields();
        }
      }
  }

  // Keeps the collection alive for fDescription, which refers to a descriptor obtained from it.
  // Declared first, it is destroyed after the effect.
  std::unique_ptr<AAX_ICollection> fCollection;
  const AAX_IEffectDescriptor& fDescription;
  std::unique_ptr<AAX_CEffectParameters> fEffect;
  AAX_CController fController;
  juce::AudioProcessorParameter* fBypass = nullptr;
  AAX_CProcessProc fProc = nullptr;
  std::vector<std::pair<uint32_t, AAX_EFieldKind>> fFields;
  RunLoopTimer fTimer;
};

}  // namespace

const char* LoadedPluginFormat() {
  switch (juce::PluginHostType::getPluginLoadedAs()) {
    case juce::AudioProcessor::wrapperType_VST3:
      return "vst3";
    case juce::AudioProcessor::wrapperType_LV2:
      return "lv2";
    default:
      return nullptr;
  }
}

const char* OSPlatformName() { return "linux"; }

juce::AudioProcessor* CreateJuceProcessor() {
  auto collection = std::make_unique<AAX_ICollection>();
  // Null is returned when the descriptions fail, when there is no effect, or when the effect
  // cannot create its parameters; the Processor's constructor calls that creator unchecked. On
  // success the caller owns the processor.
  if (GetEffectDescriptions(collection.get()) != AAX_SUCCESS || collection->Effects().empty()) return nullptr;
  const AAX_IEffectDescriptor* effect = collection->Effects().front().descriptor;
  if (effect->EffectParametersCreator() == nullptr) return nullptr;
  // Moving the unique_ptr leaves the collection at its address, so the descriptor reference taken
  // above stays valid.
  return new Processor(std::move(collection), *effect);
}

}  // namespace vxo::aax
