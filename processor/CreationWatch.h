#pragma once

class FetAudioProcessor;

/** While one lives on a thread, it learns of the processor that createPluginFilter makes on that
    thread. The LV2 entry points use it to reach the processor inside the instance that JUCE's
    wrapper makes, which the wrapper keeps to itself. */
class CreationWatch
{
public:
    CreationWatch() noexcept : previous (current) { current = this; }
    ~CreationWatch() { current = previous; }

    /** Called by createPluginFilter with each processor it makes. */
    static void tell (FetAudioProcessor* made) noexcept
    {
        if (current != nullptr)
            current->created = made;
    }

    FetAudioProcessor* created = nullptr;

private:
    CreationWatch* previous;
    static thread_local CreationWatch* current;

    CreationWatch (const CreationWatch&) = delete;
    CreationWatch& operator= (const CreationWatch&) = delete;
};
