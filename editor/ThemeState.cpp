#include "ThemeState.h"
#include "family/prefs/Preferences.h"

void ThemeState::attach (juce::ValueTree& stateTree)
{
    tree = &stateTree;
    fallback = family::startingThemeIsDark();
}

bool ThemeState::isDark() const
{
    if (tree != nullptr && tree->hasProperty (darkModeKey))
        return (bool) tree->getProperty (darkModeKey);
    return fallback;
}

void ThemeState::setDark (bool dark)
{
    if (tree != nullptr)
        tree->setProperty (darkModeKey, dark, nullptr);
    family::writeSharedSetting (darkModeKey, dark);
}

juce::PropertiesFile::Options ThemeState::options (const juce::String& folder, const juce::String& application)
{
    return family::preferenceOptions (folder, application);
}
