# The factory presets, generated from the preset table (processor/FactoryPresets.h) by
# px_presets: VST3 preset files in build/presets/VST3 (scripts/main.sh installs them where
# hosts look) and LV2 presets inside the LV2 bundle.

add_executable(px_presets tools/presets/main.cpp tools/presets/VstPresetFile.cpp tools/presets/Lv2Presets.cpp
                          tools/presets/Lv2ControlPorts.cpp)
target_include_directories(px_presets PRIVATE $<TARGET_PROPERTY:PXFetComp,INCLUDE_DIRECTORIES>)
target_link_libraries(px_presets PRIVATE PXFetComp)

set(PX_VST3_PRESETS_DIR "${CMAKE_BINARY_DIR}/presets/VST3")
# (In sanitizer builds the tool is instrumented too; its exit is not a leak check.) The folder
# is written anew, so that a preset renamed in the table leaves no file under its old name.
add_custom_target(px_vst3_presets ALL
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${PX_VST3_PRESETS_DIR}"
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:px_presets>
            --vst3 "${PX_VST3_PRESETS_DIR}"
    DEPENDS px_presets
    COMMENT "Writing the VST3 factory presets"
    VERBATIM)

if(TARGET PXFetComp_LV2)
    add_dependencies(PXFetComp_LV2 px_presets)
    add_custom_command(TARGET PXFetComp_LV2 POST_BUILD
        COMMAND px_presets --lv2 "$<TARGET_FILE_DIR:PXFetComp_LV2>"
        VERBATIM)
endif()
