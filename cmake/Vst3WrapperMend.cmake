# JUCE 7.0.5's VST3 wrapper maps the host's buses onto the processor's buffer on every block and
# copies each input bus's channel map to do it, vector of channel indices and all: one heap
# allocation and release per input bus on the audio thread, every block. The wrapper includes
# that header by its module path, so a copy with the copy made a reference, in a folder searched
# before the modules, stands in for it when the wrapper is compiled. A framework without the
# line (mended upstream) is left as it is, with a warning; the host-level real-time test tells
# either way.
set(px_vst3_common "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h")
set(px_vst3_mended_dir "${CMAKE_CURRENT_BINARY_DIR}/vst3-wrapper-mended")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${px_vst3_common}")

include(cmake/ModuleMend.cmake)
file(READ "${px_vst3_common}" px_common_text)
set(px_copying_line "const auto mapping = map[busIndex];")
string(FIND "${px_common_text}" "${px_copying_line}" px_found)
set(px_vst3_mended FALSE)
if(px_found GREATER_EQUAL 0)
    set(px_vst3_mended TRUE)
    string(REPLACE "${px_copying_line}" "const auto& mapping = map[busIndex];" px_common_text "${px_common_text}")
    # Written only when it differs, so that a new configure does not rebuild the wrapper.
    file(WRITE "${px_vst3_mended_dir}/juce_VST3Common.h.new" "${px_common_text}")
    file(MAKE_DIRECTORY "${px_vst3_mended_dir}/juce_audio_processors/format_types")
    file(COPY_FILE "${px_vst3_mended_dir}/juce_VST3Common.h.new"
         "${px_vst3_mended_dir}/juce_audio_processors/format_types/juce_VST3Common.h" ONLY_IF_DIFFERENT)
    target_include_directories(PXFetComp_VST3 BEFORE PRIVATE "${px_vst3_mended_dir}")
endif()
px_mend_report("VST3 wrapper: per-block channel-map copy made a reference" ${px_vst3_mended}
               "the VST3 wrapper allocates and frees on the audio thread in every block, for every input bus.")
