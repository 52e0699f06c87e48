#pragma once

// The VST3 SDK interfaces that our factory layer implements, from the SDK that JUCE bundles.
// Its headers shadow names, which our warning flags report; they are not ours to change.

#if defined(__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wshadow"
#endif

#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/base/funknown.h>
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/base/ibstream.h>
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/base/ipluginbase.h>
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/vst/ivstaudioprocessor.h>
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/vst/ivstcomponent.h>
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/vst/ivstmessage.h>
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/vst/ivstprocesscontext.h>
#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/vst/ivstunits.h>

#if defined(__GNUC__)
 #pragma GCC diagnostic pop
#endif
