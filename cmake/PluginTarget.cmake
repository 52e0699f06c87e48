# The plug-in: JUCE's shared-code static library "PXFetComp" holds the processor, the family's
# code and the editor, links the engine (px_engine, cmake/EngineTarget.cmake), and is what tests,
# tools and benchmarks link; "PXFetComp_VST3" is the loadable bundle.
include(cmake/EngineTarget.cmake)

# The identity below is fixed for good: hosts find saved projects by the class identifiers
# built from these two codes.
set(PX_MANUFACTURER_CODE Pelm)
set(PX_PLUGIN_CODE Pxfc)
set(PX_LV2_URI "https://pelmora.audio/plugins/px-fet-comp")

# The Release build makes every format; the sanitizer builds need the VST3 and LV2 bundles that
# the host-level and LV2 tests load.
set(PX_FORMATS "VST3;LV2;Standalone" CACHE STRING "Plug-in formats to build")

juce_add_plugin(PXFetComp
    PRODUCT_NAME "PX FET Comp"
    COMPANY_NAME "Pelmora Audio"
    COMPANY_WEBSITE "https://pelmora.audio"
    COMPANY_EMAIL ""
    PLUGIN_MANUFACTURER_CODE ${PX_MANUFACTURER_CODE}
    PLUGIN_CODE ${PX_PLUGIN_CODE}
    VERSION 1.2.9
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Fx
    LV2URI "${PX_LV2_URI}"
    COPY_PLUGIN_AFTER_BUILD FALSE
    FORMATS ${PX_FORMATS})

target_sources(PXFetComp PRIVATE
    processor/FetAudioProcessor.cpp
    processor/ParameterLayout.cpp
    processor/ProcessMain.cpp
    processor/TypedValue.cpp
    processor/TypedFloatParameter.cpp
    processor/StateReader.cpp
    family/dsp/IoStage.cpp
    family/dsp/Weigher.cpp
    family/dsp/MeterTap.cpp
    family/dsp/TruePeak.cpp
    family/dsp/SidechainStage.cpp
    family/dsp/SampleGuard.cpp
    family/prefs/Preferences.cpp
    family/prefs/XmlGuard.cpp
    family/prefs/FileLock.cpp
    family/prefs/FileStamp.cpp
    editor/ThemeState.cpp
    editor/FetAudioProcessorEditor.cpp
    editor/ThemeButton.cpp
    editor/HelpButton.cpp
    family/ui/HelpTooltipWindow.cpp
    family/ui/SegmentedSwitch.cpp
    family/ui/HeaderSwitches.cpp
    family/ui/GrView.cpp
    family/ui/GrStrip.cpp
    family/ui/PixelImage.cpp
    family/ui/HoldTracker.cpp
    family/ui/FamilyPalette.cpp
    family/ui/FamilyFont.cpp
    family/ui/FamilyLookAndFeel.cpp
    family/ui/LevelMeter.cpp
    family/ui/IoStrip.cpp
    family/ui/ScalingEditor.cpp
    family/ui/NoKeyboardFocus.cpp
    family/ui/ValueBox.cpp
    family/ui/PolledAttachment.cpp)

# The stand-in for "Helvetica Neue" where it is not installed (Linux): Roboto Light and Regular
# from Debian's fonts-roboto-unhinted, compiled into the binary.
juce_add_binary_data(PxFonts HEADER_NAME PxFonts.h NAMESPACE PxFonts SOURCES
    /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Light.ttf
    /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf)
set_target_properties(PxFonts PROPERTIES POSITION_INDEPENDENT_CODE TRUE)

target_include_directories(PXFetComp PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

# Our sources all include the framework's module headers: parse them once. The framework's own
# module sources set their own macros before those headers, so they go without.
target_precompile_headers(PXFetComp PRIVATE
    <juce_audio_processors/juce_audio_processors.h>
    <juce_gui_extra/juce_gui_extra.h>)
file(GLOB px_framework_sources "${JUCE_MODULES_DIR}/*/*.cpp" "${JUCE_MODULES_DIR}/*/*.mm")
list(APPEND px_framework_sources ${PX_GUI_MENDED_SOURCE})
set_source_files_properties(${px_framework_sources} TARGET_DIRECTORY PXFetComp
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)

target_compile_definitions(PXFetComp PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    # Debian's JUCE would otherwise name the LV2 plug-in by its product name.
    "JucePlugin_LV2URI=\"${PX_LV2_URI}\""
    # The SDK version string that the factory reports for every class.
    "kVstVersionString=\"VST 3.7.12\"")

target_link_libraries(PXFetComp
    PUBLIC
        px_engine
    PRIVATE
        PxFonts
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# The bundle's factory is our own thin layer in front of JUCE's (it adds the compatibility
# class). JUCE's entry point is renamed at compile time so that ours can call it.
set_source_files_properties("${PX_CLIENT_MODULE_DIR}/juce_audio_plugin_client_VST3.cpp"
    TARGET_DIRECTORY PXFetComp_VST3
    PROPERTIES COMPILE_DEFINITIONS "GetPluginFactory=juceGetPluginFactory")
target_sources(PXFetComp_VST3 PRIVATE processor/formats/vst3/PluginFactory.cpp
                                      processor/formats/vst3/BlockSplittingComponent.cpp)

# Each module exports its entry points and nothing else (cmake/exports/), so that it unloads
# when the host closes it and cannot bind its framework to another module's.
function(px_export_only target map)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${CMAKE_CURRENT_SOURCE_DIR}/cmake/exports/${map}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/cmake/exports/${map}")
endfunction()
px_export_only(PXFetComp_VST3 vst3.map)
include(cmake/Vst3WrapperMend.cmake)

# clang links a sanitizer's runtime into executables only: an instrumented module takes its
# sanitizer symbols from the host that loads it (our instrumented test programs), so it may
# leave them undefined.
if(PX_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    foreach(module PXFetComp_VST3 PXFetComp_LV2)
        if(TARGET ${module})
            target_link_options(${module} PRIVATE -Wl,-z,undefs)
        endif()
    endforeach()
endif()

# The folder of the module binary inside the built bundle (Contents/x86_64-linux), for the
# host tool and the host-level tests.
set(PX_VST3_BINARY_DIR "$<TARGET_FILE_DIR:PXFetComp_VST3>")

# The Standalone application pulls in JUCE's audio file formats, which Debian's JUCE builds
# against the system codecs.
if(TARGET PXFetComp_Standalone)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(PX_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
    target_link_libraries(PXFetComp_Standalone PRIVATE PkgConfig::PX_CODECS)
endif()

if(TARGET PXFetComp_LV2)
    # As for VST3: JUCE's entry points are renamed so that ours, which keep every port the host
    # may leave unconnected safe, stand in front of them.
    set_source_files_properties("${PX_CLIENT_MODULE_DIR}/juce_audio_plugin_client_LV2.cpp"
        TARGET_DIRECTORY PXFetComp_LV2
        PROPERTIES COMPILE_DEFINITIONS "lv2_descriptor=juceLv2Descriptor;lv2ui_descriptor=juceLv2uiDescriptor")
    target_sources(PXFetComp_LV2 PRIVATE processor/formats/lv2/Lv2Entry.cpp
                                         processor/formats/lv2/Lv2Instance.cpp
                                         processor/formats/lv2/Lv2StateEntry.cpp
                                         processor/formats/lv2/Lv2UiEntry.cpp
                                         processor/formats/lv2/Lv2Options.cpp
                                         processor/formats/lv2/Lv2StateString.cpp
                                         processor/formats/lv2/Lv2ParameterPorts.cpp
                                         processor/formats/lv2/Lv2UiBridge.cpp
                                         processor/formats/lv2/Lv2InlineDisplay.cpp)
    px_export_only(PXFetComp_LV2 lv2.map)
    add_custom_command(TARGET PXFetComp_LV2 POST_BUILD
        COMMAND ${CMAKE_COMMAND} "-DBUNDLE=$<TARGET_FILE_DIR:PXFetComp_LV2>"
                "-DCONTROL=${CMAKE_CURRENT_SOURCE_DIR}/debian/control"
                -P "${CMAKE_CURRENT_SOURCE_DIR}/cmake/Lv2Description.cmake"
        VERBATIM)
endif()

# Both wrappers are compiled from the mended copy of JUCE's plug-in client module, and include
# its headers by module path as well as by relative path: the module path must lead to the copy
# too, or a header would be read from two places (GCC takes identical copies for one file; clang
# does not, and defines its functions twice).
if(PX_CLIENT_INCLUDE_ROOT)
    foreach(wrapper PXFetComp_VST3 PXFetComp_LV2)
        if(TARGET ${wrapper})
            target_include_directories(${wrapper} BEFORE PRIVATE "${PX_CLIENT_INCLUDE_ROOT}")
        endif()
    endforeach()
endif()
