/*
 * Builds the panels' fonts from an installed system face when its name is found, else from one of
 * two faces compiled into the binary.
 */
#include "FamilyFont.h"

#include <PxFonts.h>

namespace
{
constexpr const char* preferredFace = "Helvetica Neue";

bool preferredFaceInstalled()
{
    // Listing the installed typefaces is slow, so it is done once; a face installed later goes
    // unnoticed until the process restarts.
    static const bool installed = juce::Font::findAllTypefaceNames().contains (preferredFace);
    return installed;
}

juce::Typeface::Ptr embedded (bool light)
{
    static const juce::Typeface::Ptr lightFace = juce::Typeface::createSystemTypefaceFor (PxFonts::RobotoLight_ttf, (size_t) PxFonts::RobotoLight_ttfSize);
    static const juce::Typeface::Ptr regularFace = juce::Typeface::createSystemTypefaceFor (PxFonts::RobotoRegular_ttf, (size_t) PxFonts::RobotoRegular_ttfSize);
    return light ? lightFace : regularFace;
}
} // namespace

juce::Font familyFont (float height, bool light)
{
    // JUCE 7 has no juce::FontOptions; the face is chosen by name and style here.
    if (preferredFaceInstalled())
        return juce::Font (preferredFace, light ? "Light" : "Regular", height);
    return juce::Font (embedded (light)).withHeight (height);
}
