/*
 * Keeps the theme answer in step with the parameter tree, through its notifications.
 */
#include "ThemeState.h"
#include "family/prefs/Preferences.h"

ThemeState::~ThemeState()
{
    // The tree must still exist here.
    if (tree != nullptr)
        tree->removeListener (this);
}

void ThemeState::attach (juce::ValueTree& stateTree, juce::CriticalSection& treeLock)
{
    tree = &stateTree;
    lock = &treeLock;
    // Read before refresh(), which falls back to it when the tree has no theme.
    fallback = family::startingThemeIsDark();
    tree->addListener (this);
    refresh();
}

void ThemeState::refresh()
{
    dark = tree != nullptr && tree->hasProperty (darkModeKey) ? (bool) tree->getProperty (darkModeKey) : fallback;
}

bool ThemeState::isDark() const
{
    return dark.load();
}

void ThemeState::setDark (bool shouldBeDark)
{
    if (tree != nullptr)
    {
        const juce::ScopedLock treeLocked (*lock);
        // The notification this sets off updates `dark`; no undo step is recorded.
        tree->setProperty (darkModeKey, shouldBeDark, nullptr);
    }
    family::writeSharedSetting (family::keys::darkMode, shouldBeDark);
}

juce::PropertiesFile::Options ThemeState::options (const juce::String& folder, const juce::String& application)
{
    return family::preferenceOptions (folder, application);
}
