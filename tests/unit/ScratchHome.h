#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace pxtest
{
/** Points HOME at a fresh empty folder for the life of the object, so that preference files
    are read and written there. */
struct ScratchHome
{
    ScratchHome()
        : previous (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : ""),
          folder (juce::File::createTempFile ("px-home"))
    {
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScratchHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::File file (const char* folderName, const char* application) const
    {
        return folder.getChildFile (folderName).getChildFile (juce::String (application) + ".settings");
    }

    juce::String previous;
    juce::File folder;
};
} // namespace pxtest
