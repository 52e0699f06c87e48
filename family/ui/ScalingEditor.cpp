/*
 * Lays the panel, the meters and the strip out once inside `holder` at a base size, then lets only
 * the holder's transform follow the window. The constructor must know the base size before it
 * gives the editor a size, because resized divides by baseWidth. The scale is read from the shared
 * preferences on opening and written back by the destructor.
 */
#include "ScalingEditor.h"
#include "NoKeyboardFocus.h"
#include "family/prefs/Preferences.h"

namespace family
{
ScalingEditor::ScalingEditor (juce::AudioProcessor& owner, std::unique_ptr<juce::Component> panel)
    : juce::AudioProcessorEditor (owner), content (std::move (panel))
{
    // At least 1 each way, since the base size is later a divisor.
    const int panelWidth = std::max (1, content->getWidth());
    contentHeight = std::max (1, content->getHeight());

    addAndMakeVisible (holder);
    holder.addAndMakeVisible (*content);

    // A processor that is no IoHost gets the panel alone; the strip and both meters exist together
    // or not at all.
    if (auto* host = dynamic_cast<IoHost*> (&owner))
    {
        strip = std::make_unique<IoStrip> (*host);
        holder.addAndMakeVisible (*strip);
        inMeter = std::make_unique<LevelMeter> (*host, false);
        outMeter = std::make_unique<LevelMeter> (*host, true);
        holder.addAndMakeVisible (*inMeter);
        holder.addAndMakeVisible (*outMeter);
    }

    // The panel, the strip and the meters alike.
    noKeysOnButtons (holder);

    baseWidth = panelWidth + (inMeter != nullptr ? 2 * LevelMeter::width : 0);
    baseHeight = contentHeight + (strip != nullptr ? IoStrip::height : 0);

    holder.setSize (baseWidth, baseHeight);
    content->setTopLeftPosition (inMeter != nullptr ? LevelMeter::width : 0, 0);
    if (inMeter != nullptr)
    {
        inMeter->setBounds (0, 0, LevelMeter::width, contentHeight);
        outMeter->setBounds (panelWidth + LevelMeter::width, 0, LevelMeter::width, contentHeight);
    }
    if (strip != nullptr)
        strip->setBounds (0, contentHeight, baseWidth, IoStrip::height);

    setResizable (true, true);
    if (auto* sizeRules = getConstrainer())
        sizeRules->setFixedAspectRatio ((double) baseWidth / (double) baseHeight);
    // Whole pixels at or inside the scale limits: the smallest window is 70 % or a little more,
    // so that the scale it is closed at reads back as that window.
    setResizeLimits ((int) std::ceil (baseWidth * minScale), (int) std::ceil (baseHeight * minScale),
                     (int) std::floor (baseWidth * maxScale), (int) std::floor (baseHeight * maxScale));

    double scale = 1.0;
    if (const auto file = sharedOptions())
        scale = file->getDoubleValue (keys::scale, 1.0);
    // The finite check comes before the clamp because a NaN compares false with both limits and
    // would pass through it.
    scale = juce::jlimit (minScale, maxScale, std::isfinite (scale) ? scale : 1.0);
    setSize ((int) std::lround (baseWidth * scale), (int) std::lround (baseHeight * scale));
}

ScalingEditor::~ScalingEditor()
{
    // With a base width of 801 and a window 1001 wide this stores about 1.2497, which times 801
    // rounds back to 1001.
    writeSharedSetting (keys::scale, (double) getWidth() / (double) baseWidth);
}

std::unique_ptr<juce::PropertiesFile> ScalingEditor::sharedOptions() const
{
    return openSharedFile();
}

void ScalingEditor::resized()
{
    // The width alone sets the scale, as the constrainer ties the height to it.
    const float scale = (float) getWidth() / (float) baseWidth;
    holder.setTransform (juce::AffineTransform::scale (scale));
    holder.setBounds (0, 0, baseWidth, baseHeight);
}
} // namespace family
