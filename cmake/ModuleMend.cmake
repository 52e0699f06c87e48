# Mends a JUCE module at configure time: its folder is copied (once, and again only if JUCE
# changes), the edits made in the copy, and the compiled sources of the given interface targets
# pointed at the copy, so that sources the module includes by relative paths come from the copy
# too. Headers outside the edited files are untouched.
#
#   px_mend_module(MODULE ROOT RESULT EDITS name... TARGETS target...)
#
# Each edit NAME is three variables: NAME_file (the file, relative to the module's folder),
# NAME_old (the text as JUCE 7.0.5 has it) and NAME_new (what it becomes). A framework where any
# old text is missing is left exactly as it is and RESULT is left unset; otherwise RESULT is the
# copy's folder. Edited files are written only when they differ, so that a new configure does not
# rebuild what compiles them.
include_guard(GLOBAL)

# The list of the mends applied (px_mend_report, below) starts empty at every configure.
file(WRITE "${CMAKE_BINARY_DIR}/framework-mends.txt" "")

function(px_mend_module module root result)
    cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "EDITS;TARGETS")
    set(source "${JUCE_MODULES_DIR}/${module}")
    set(copy "${root}/${module}")

    set(files "")
    foreach(edit IN LISTS arg_EDITS)
        list(APPEND files "${${edit}_file}")
    endforeach()
    list(REMOVE_DUPLICATES files)
    list(TRANSFORM files PREPEND "${source}/" OUTPUT_VARIABLE sources)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sources})

    # Each file's text in its own variable: C++ is full of semicolons, which lists would split.
    set(index 0)
    foreach(file IN LISTS files)
        file(READ "${source}/${file}" text_${index})
        math(EXPR index "${index} + 1")
    endforeach()
    foreach(edit IN LISTS arg_EDITS)
        list(FIND files "${${edit}_file}" at)
        string(FIND "${text_${at}}" "${${edit}_old}" found)
        if(found LESS 0 OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
            return()
        endif()
        string(REPLACE "${${edit}_old}" "${${edit}_new}" text_${at} "${text_${at}}")
    endforeach()

    # The copy keeps the framework's time stamps, which a package may give every file alike; a
    # stamp of its own, touched when it was made, tells whether the framework changed since.
    set(stamp "${root}/${module}.copied")
    list(GET sources 0 first)
    if(NOT EXISTS "${stamp}" OR NOT EXISTS "${copy}" OR "${first}" IS_NEWER_THAN "${stamp}")
        file(REMOVE_RECURSE "${copy}")
        file(COPY "${source}" DESTINATION "${root}")
        file(TOUCH "${stamp}")
    endif()
    set(index 0)
    foreach(file IN LISTS files)
        file(WRITE "${copy}/${file}.new" "${text_${index}}")
        file(COPY_FILE "${copy}/${file}.new" "${copy}/${file}" ONLY_IF_DIFFERENT)
        math(EXPR index "${index} + 1")
    endforeach()

    foreach(target IN LISTS arg_TARGETS)
        get_target_property(compiled ${target} INTERFACE_SOURCES)
        list(TRANSFORM compiled REPLACE "^${source}/" "${copy}/")
        set_target_properties(${target} PROPERTIES INTERFACE_SOURCES "${compiled}")
    endforeach()
    set(${result} "${copy}" PARENT_SCOPE)
endfunction()

# Says what a configure-time mend of the framework did. One that applied is named in the
# configure log and in the list the suite checks (build/framework-mends.txt, the test "mends"),
# so that a mend that silently stopped applying on this machine fails the suite. One whose text
# is not in this framework warns, naming the framework's version and what the plug-in loses
# without it; the build goes on, since a newer JUCE may not need it.
function(px_mend_report name applied loses)
    if(applied)
        message(STATUS "Framework mend applied: ${name}")
        set_property(GLOBAL APPEND PROPERTY PX_MENDS_APPLIED "${name}")
        get_property(list GLOBAL PROPERTY PX_MENDS_APPLIED)
        list(JOIN list "\n" text)
        file(WRITE "${CMAKE_BINARY_DIR}/framework-mends.txt" "${text}\n")
    else()
        message(WARNING "Framework mend \"${name}\" did not apply to JUCE ${JUCE_VERSION}: the text it mends is not "
                        "there. Without it ${loses}")
    endif()
endfunction()
