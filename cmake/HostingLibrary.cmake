# JUCE compiled once with VST3 hosting, shared by the host tool and the host-level tests.
# They load the built bundle exactly as a DAW does and never link the plug-in's own code.
add_library(px_hosting STATIC
    tools/hosting/HostedPlugin.cpp
    tools/hosting/Rendering.cpp
    tools/hosting/WavIo.cpp)

target_include_directories(px_hosting PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tools ${CMAKE_CURRENT_SOURCE_DIR})

target_link_libraries(px_hosting
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_gui_basics
    PUBLIC
        juce::juce_recommended_config_flags)

# The host side is scaffolding, not the code under test: sanitizer builds leave it (and the
# framework copy inside it) uninstrumented, which halves what they compile.
if(PX_SANITIZE)
    target_compile_options(px_hosting PRIVATE -fno-sanitize=all)
endif()

target_compile_definitions(px_hosting PUBLIC
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_STANDALONE_APPLICATION=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0)

# Re-export the module headers and definitions without linking the modules publicly, so
# that consumers do not compile JUCE a second time.
target_include_directories(px_hosting INTERFACE $<TARGET_PROPERTY:px_hosting,INCLUDE_DIRECTORIES>)
target_compile_definitions(px_hosting INTERFACE $<TARGET_PROPERTY:px_hosting,COMPILE_DEFINITIONS>)
# The system libraries that Debian's JUCE modules use, which a PRIVATE link does not pass on.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PX_HOSTING_DEPS REQUIRED IMPORTED_TARGET
    freetype2 fontconfig libpng libjpeg flac vorbis vorbisenc vorbisfile ogg zlib alsa)
target_link_libraries(px_hosting PUBLIC PkgConfig::PX_HOSTING_DEPS ${CMAKE_DL_LIBS} pthread rt)
