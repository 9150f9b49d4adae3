#include "PluginProcessor.h"

// MIDI control and program changes arrive with the preset support.
void CorvaneAudioProcessor::processMidiMessage(const juce::MidiMessage&) {}

void CorvaneAudioProcessor::loadPresetByIndex(int) {}
