// The plug-in window's version line. Without an update server set, it
// shows the plug-in's version and asks nothing.
#pragma once

#include "desktether/view/QVWidget.h"

class QVUpdateCheckWidget : public QVWidget {
 public:
  static constexpr const char* kVersion = "1.0.5";
  static constexpr const char* kBuild = "40";
  explicit QVUpdateCheckWidget(const juce::String& productName = {});

  void paint(juce::Graphics& g) override;
  // The line as painted.
  juce::String LineText() const;

 private:
  juce::String fProductName;
  juce::String fUpdateVersion;
  bool fUpdateAvailable = false;
  bool fBeta = false;
};
