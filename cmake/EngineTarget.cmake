# The dynamics engine (processor/engine/): plain C++ with its vector kernels, built as a library of
# its own. It links nothing of the framework and is compiled without the framework's include
# paths, so an engine source that reaches into JUCE fails to build. The plug-in, the tests, the
# tools and the benchmarks take it through the plug-in's shared-code library.
add_library(px_engine STATIC
    processor/engine/DynamicsEngine.cpp
    processor/engine/EngineKernels.cpp
    processor/engine/compressor/Compressor.cpp
    processor/engine/compressor/CompressorResponse.cpp
    processor/engine/colour/ColourStage.cpp
    processor/engine/colour/LaneDelay.cpp
    processor/engine/oversampling/ColourOversampler.cpp
    processor/engine/oversampling/HalfbandDesign.cpp
    processor/engine/presence/PresenceAndMix.cpp
    processor/engine/maths/FastMath.cpp
    # The family's plain DSP parts that the engine takes: the history it writes to, and the
    # choice of vector path that every stage follows.
    family/dsp/GrHistory.cpp
    family/dsp/KernelPath.cpp)
target_include_directories(px_engine PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
set_target_properties(px_engine PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
target_link_libraries(px_engine PRIVATE juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)

# The engine's kernels, a file per stage and path, in a folder beside each stage: no contracted
# multiply-adds, so that every path rounds as written. The baseline path is every processor's; on
# x86-64 the AVX2 path is compiled for AVX2 and FMA and only called where the processor has them.
set(px_kernel_stages compressor/Compressor colour/Colour oversampling/Oversampling presence/Presence)
set(px_kernel_paths Baseline)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    list(APPEND px_kernel_paths Avx2)
endif()
foreach(stage IN LISTS px_kernel_stages)
    get_filename_component(folder ${stage} DIRECTORY)
    get_filename_component(name ${stage} NAME)
    foreach(path IN LISTS px_kernel_paths)
        set(source processor/engine/${folder}/kernels/${name}Kernels${path}.cpp)
        target_sources(px_engine PRIVATE ${source})
        set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "-ffp-contract=off;-Wno-psabi")
        if(path STREQUAL "Avx2")
            set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS -mavx2 -mfma)
        endif()
    endforeach()
endforeach()
# Every build checks that the kernel objects define no code beyond their own path's.
add_custom_command(TARGET px_engine POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E env "NM=${CMAKE_NM}"
            ${CMAKE_CURRENT_SOURCE_DIR}/cmake/check-kernel-objects.sh "$<TARGET_OBJECTS:px_engine>"
    COMMAND_EXPAND_LISTS VERBATIM)

# A stage's kernels depend on their own interface (the stage's *Kernels.h beside them) and the
# engine's shared maths, never on a stage's header: checked at every configure.
file(GLOB px_kernel_files ${CMAKE_CURRENT_SOURCE_DIR}/processor/engine/*/kernels/*)
foreach(file IN LISTS px_kernel_files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
        if(NOT included MATCHES "^processor/engine/(maths/[A-Za-z]+\\.(h|inl)|[a-z]+/[A-Za-z]+Kernels\\.h|[a-z]+/kernels/[A-Za-z]+Kernels\\.inl)$")
            file(RELATIVE_PATH shown "${CMAKE_CURRENT_SOURCE_DIR}" "${file}")
            message(FATAL_ERROR "${shown} includes \"${included}\": a kernel may include only kernel interfaces "
                                "(processor/engine/<stage>/<Stage>Kernels.h) and processor/engine/maths/")
        endif()
    endforeach()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${px_kernel_files})
