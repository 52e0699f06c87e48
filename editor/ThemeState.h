#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** An instance's theme: the parameter tree's "darkMode" property, or, while the tree has none,
    the starting theme read from the preference files when the processor was built. */
class ThemeState
{
public:
    static constexpr const char* darkModeKey = "darkMode";

    /** Points at the processor's tree and reads the fallback from the preference files. */
    void attach (juce::ValueTree& stateTree);

    bool isDark() const;

    /** Sets this instance's theme and remembers it as the starting theme of new instances. */
    void setDark (bool dark);

    static juce::PropertiesFile::Options options (const juce::String& folder, const juce::String& application);

    juce::ValueTree* tree = nullptr;
    bool fallback = false;
};
