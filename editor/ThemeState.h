#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

/** An instance's theme: the parameter tree's "darkMode" property, or, while the tree has none,
    the starting theme read from the preference files when the processor was built.

    The tree may be replaced by a host restoring state on any thread while the editor's timers
    ask for the theme on the message thread, so the answer is kept in an atomic that the tree's
    own change notifications refresh on the thread that changes it. */
class ThemeState : private juce::ValueTree::Listener
{
public:
    static constexpr const char* darkModeKey = "darkMode";

    ThemeState() = default;
    ~ThemeState() override;

    /** Points at the processor's tree, and the lock its owner holds while it reads or replaces
        the tree on other threads, and reads the fallback from the preference files. */
    void attach (juce::ValueTree& stateTree, juce::CriticalSection& treeLock);

    bool isDark() const;

    /** Sets this instance's theme and remembers it as the starting theme of new instances. */
    void setDark (bool dark);

    static juce::PropertiesFile::Options options (const juce::String& folder, const juce::String& application);

    juce::ValueTree* tree = nullptr;
    juce::CriticalSection* lock = nullptr;
    bool fallback = false;

private:
    void refresh();
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { refresh(); }
    void valueTreeRedirected (juce::ValueTree&) override { refresh(); }

    std::atomic<bool> dark { false };
};
