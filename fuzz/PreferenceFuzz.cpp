// Whatever the shared preference file holds, the readers fall back to defaults without a
// crash, and a write either succeeds or is lost without harm.

#include "family/prefs/Preferences.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const juce::File home = [] {
        auto f = juce::File::createTempFile ("px-fuzz-home");
        f.createDirectory();
        setenv ("HOME", f.getFullPathName().toRawUTF8(), 1);
        return f;
    }();

    const auto file = home.getChildFile ("Quillmere").getChildFile ("Plugins.settings");
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, size);

    family::forgetHelpSetting();
    (void) family::helpOn();
    (void) family::truePeakPreferred();
    (void) family::startingThemeIsDark();
    family::writeSharedSetting ("scale", 1.5);
    return 0;
}
