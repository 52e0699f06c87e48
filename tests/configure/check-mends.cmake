# The framework mends this build must have applied on this machine's JUCE (cmake -P, with
# LIST=<the build's framework-mends.txt>): a mend whose text JUCE no longer has only warns at
# configure time, and here fails the suite.
set(expected
    "Linux windows: refresh timer stops at rest"
    "Plug-in message thread: sleeps until an event instead of every millisecond"
    "VST3 wrapper: per-block channel-map copy made a reference")
file(STRINGS "${LIST}" applied)
set(missing "")
foreach(mend IN LISTS expected)
    list(FIND applied "${mend}" at)
    if(at EQUAL -1)
        list(APPEND missing "${mend}")
    endif()
endforeach()
if(missing)
    message(FATAL_ERROR "framework mends not applied: ${missing}")
endif()
list(LENGTH expected count)
message(STATUS "framework mends: all ${count} applied")
