#include "Preferences.h"
#include "FileLock.h"
#include "FileStamp.h"
#include "XmlGuard.h"

namespace family
{
namespace
{
constexpr int saveDelayMs = 3000;

juce::PropertiesFile::Options sharedFileOptions()
{
    return preferenceOptions (sharedFolder, sharedApplication);
}

// The help switch as last read, and the version of the file it was read from. Every open
// panel asks for it on each tick; the file's stamp is looked at no more often than this, so an
// editor at rest does not name and stat the file thirty times a second. A change made by this
// process is seen at once; one made by another process within this time.
constexpr juce::uint32 helpCheckIntervalMs = 500;
FileWatch helpFile;
bool cachedHelp = true;
bool helpCheckDue = true;
juce::uint32 helpCheckedAt = 0;

/** One short-lived access to a preference file; null when the file is not safe to open. */
std::unique_ptr<juce::PropertiesFile> open (const juce::PropertiesFile::Options& options)
{
    // A file that cannot be a healthy one of ours is not parsed at all.
    if (! fileIsSafeToParse (options.getDefaultFile()))
        return nullptr;
    return std::make_unique<juce::PropertiesFile> (options);
}

/** Moves a refused file aside, beside it under its name plus a suffix (an earlier backup is kept
    too); false when it cannot be moved. */
bool setAsideRefusedFile (const juce::File& refused)
{
    const auto backup = refused.getSiblingFile (refused.getFileName() + ".refused").getNonexistentSibling();
    return refused.moveFileTo (backup);
}

bool readBool (const juce::PropertiesFile::Options& options, const char* key, bool absent)
{
    const auto file = open (options);
    return file != nullptr ? file->getBoolValue (key, absent) : absent;
}
} // namespace

juce::PropertiesFile::Options preferenceOptions (const juce::String& folder, const juce::String& application)
{
    juce::PropertiesFile::Options options;
    options.applicationName = application;
    options.filenameSuffix = ".settings";
    options.folderName = folder;
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = saveDelayMs;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::PropertiesFile::Options helpSettingsOptions() { return sharedFileOptions(); }
juce::PropertiesFile::Options meterSettingsOptions() { return sharedFileOptions(); }

bool helpOn()
{
    const auto now = juce::Time::getMillisecondCounter();
    if (helpCheckDue || now - helpCheckedAt >= helpCheckIntervalMs)
    {
        helpCheckDue = false;
        helpCheckedAt = now;
        if (helpFile.changed (helpSettingsOptions().getDefaultFile()))
            cachedHelp = readBool (helpSettingsOptions(), keys::help, true);
    }
    return cachedHelp;
}

void forgetHelpSetting()
{
    helpFile.forget();
    helpCheckDue = true;
}

juce::File sharedFile() { return sharedFileOptions().getDefaultFile(); }

std::unique_ptr<juce::PropertiesFile> openSharedFile()
{
    return open (sharedFileOptions());
}

bool truePeakPreferred()
{
    return readBool (meterSettingsOptions(), keys::truePeak, false);
}

bool startingThemeIsDark()
{
    const bool older = readBool (preferenceOptions (legacyFolder, legacyApplication), keys::darkMode, false);
    return readBool (sharedFileOptions(), keys::darkMode, older);
}

void writeSharedSetting (const juce::String& key, const juce::var& value)
{
    // Read, change and write back as one step against every other process that shares the
    // file (a Standalone beside a host, hosts that run plug-ins in processes of their own):
    // otherwise two writers each write back the file as they read it and one's key is lost.
    // Readers need no lock: the file is replaced whole, by a rename.
    const auto path = sharedFileOptions().getDefaultFile();
    const FileLock lock (path.getSiblingFile (path.getFileName() + ".lock"));

    auto file = open (sharedFileOptions());

    // A file that the reader refuses would otherwise swallow every later write: it is kept
    // aside and a clean file takes its place. Where it cannot be moved (a read-only folder),
    // the setting is lost and nothing else.
    if (file == nullptr)
    {
        if (! path.existsAsFile() || ! setAsideRefusedFile (path))
            return;
        file = open (sharedFileOptions());
    }

    if (file != nullptr)
    {
        file->setValue (key, value);
        file->saveIfNeeded();
    }
    // This process's own write is seen by its next look at the file, not half a second later.
    helpCheckDue = true;
}
} // namespace family
