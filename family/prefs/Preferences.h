#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace family
{
/** The per-user preference file that every instance of every family plug-in shares. */
constexpr const char* sharedFolder = "Quillmere";
constexpr const char* sharedApplication = "Plugins";

/** The older file that is only ever read, for the theme. */
constexpr const char* legacyFolder = "Lirra";
constexpr const char* legacyApplication = "Lirra";

namespace keys
{
constexpr const char* scale = "scale";
constexpr const char* help = "help";
constexpr const char* truePeak = "truePeak";
constexpr const char* darkMode = "darkMode";
} // namespace keys

juce::PropertiesFile::Options preferenceOptions (const juce::String& folder, const juce::String& application);
juce::PropertiesFile::Options helpSettingsOptions();
juce::PropertiesFile::Options meterSettingsOptions();

/** Pop-up help on or off; the file is looked at twice a second at most, and read again only
    once it has changed. */
bool helpOn();
/** Makes the next helpOn() read the file again. */
void forgetHelpSetting();

/** Whether the meters measure true peak. Opens and closes the file on every call. */
bool truePeakPreferred();

/** The theme new instances start with: the shared file's, else the older file's, else light. */
bool startingThemeIsDark();

/** Where the shared file is. */
juce::File sharedFile();

/** The shared file opened for one access (it closes when released); null when the file there
    cannot safely be read. */
std::unique_ptr<juce::PropertiesFile> openSharedFile();

/** Opens the shared file, sets one key, saves if needed and closes it again. A file that the
    reader refuses is first renamed beside it (its name plus ".refused", numbered when such a
    backup exists already), so that the setting is written to a clean one. */
void writeSharedSetting (const juce::String& key, const juce::var& value);
} // namespace family
