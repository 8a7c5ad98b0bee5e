#include "desktether/view/QVUpdateCheckWidget.h"

QVUpdateCheckWidget::QVUpdateCheckWidget(const juce::String& productName) : fProductName(productName) {
  SetTag('UPDT');
  setOpaque(false);
  setBufferedToImage(false);
}

juce::String QVUpdateCheckWidget::LineText() const {
  if (fUpdateAvailable) return "Update to v." + fUpdateVersion + " available!";
  juce::String text = juce::String("v. ") + kVersion;
  if (fBeta) text << "b" << kBuild;
  return text;
}

void QVUpdateCheckWidget::paint(juce::Graphics& g) {
  g.setColour(juce::Colours::black.withAlpha(juce::uint8(128)));
  g.setFont(juce::Font(float(getHeight()), juce::Font::bold));
  g.drawText(LineText(), getLocalBounds(), juce::Justification::centred, false);
}
