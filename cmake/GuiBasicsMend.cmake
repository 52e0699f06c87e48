# JUCE 7.0.5's Linux windows run a timer at the display's refresh rate for as long as they exist,
# whether or not anything is waiting to be drawn. Through JUCE's timer thread that is a message
# posted through a pipe and handled on the message thread at every host idle call: an editor
# left open at rest keeps waking its host. The mended window stops that timer once nothing is
# pending (no region to paint, no shared-memory image in flight, no vertical-blank listener, and
# the back buffer released after its three idle seconds) and starts it again with the next
# repaint request or listener.
#
# The window's code is part of the module's one compiled source, which includes it by a
# relative path, so the module's folder is copied (once, and again only if JUCE changes), the
# two files edited in the copy, and the module's compiled source pointed at the copy. Headers
# are not touched: everything else keeps compiling against the framework's own. A framework
# where any expected line is missing is left exactly as it is.
set(px_gui_module "${JUCE_MODULES_DIR}/juce_gui_basics")
set(px_gui_mended_root "${CMAKE_CURRENT_BINARY_DIR}/juce-gui-mended")
set(px_gui_mended "${px_gui_mended_root}/juce_gui_basics")
set(px_gui_windowing "native/juce_linux_Windowing.cpp")
set(px_gui_vblank "windows/juce_VBlankAttachement.cpp")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${px_gui_module}/${px_gui_windowing}" "${px_gui_module}/${px_gui_vblank}")

# Each edit: the text as JUCE 7.0.5 has it, then what it becomes.
set(px_gui_repaint_old [=[
        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));
    }]=])
set(px_gui_repaint_new [=[
        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));

        if (! vBlankManager.isTimerRunning())
            updateVBlankTimer();
    }]=])
set(px_gui_vblank_old [=[
        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();
    }]=])
set(px_gui_vblank_new [=[
        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();

        if (vBlankListeners.isEmpty() && repainter != nullptr && repainter->isAtRest())
            vBlankManager.stopTimer();
    }]=])
set(px_gui_rest_old [=[
        void repaint (Rectangle<int> area)
        {
            regionsNeedingRepaint.add (area * peer.currentScaleFactor);
        }]=])
set(px_gui_rest_new [=[
        void repaint (Rectangle<int> area)
        {
            regionsNeedingRepaint.add (area * peer.currentScaleFactor);
        }

        bool isAtRest() const
        {
            return regionsNeedingRepaint.isEmpty() && image.isNull()
                && XWindowSystem::getInstance()->getNumPaintsPendingForWindow (peer.windowH) == 0;
        }]=])
set(px_gui_listener_old [=[
            peer->addVBlankListener (this);]=])
set(px_gui_listener_new [=[
            peer->addVBlankListener (this);
            peer->repaint ({}); // wakes a window whose refresh timer has stopped at rest]=])

file(READ "${px_gui_module}/${px_gui_windowing}" px_windowing_text)
file(READ "${px_gui_module}/${px_gui_vblank}" px_vblank_text)
set(px_gui_mendable TRUE)
foreach(edit repaint vblank rest)
    string(FIND "${px_windowing_text}" "${px_gui_${edit}_old}" px_found)
    if(px_found LESS 0)
        set(px_gui_mendable FALSE)
    endif()
endforeach()
string(FIND "${px_vblank_text}" "${px_gui_listener_old}" px_found)
if(px_found LESS 0)
    set(px_gui_mendable FALSE)
endif()

if(px_gui_mendable AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    foreach(edit repaint vblank rest)
        string(REPLACE "${px_gui_${edit}_old}" "${px_gui_${edit}_new}" px_windowing_text "${px_windowing_text}")
    endforeach()
    string(REPLACE "${px_gui_listener_old}" "${px_gui_listener_new}" px_vblank_text "${px_vblank_text}")

    # The copy is made again only when the framework's module is newer than it.
    if(NOT EXISTS "${px_gui_mended}/juce_gui_basics.cpp"
       OR "${px_gui_module}/${px_gui_windowing}" IS_NEWER_THAN "${px_gui_mended}/juce_gui_basics.cpp")
        file(REMOVE_RECURSE "${px_gui_mended}")
        file(COPY "${px_gui_module}" DESTINATION "${px_gui_mended_root}")
    endif()
    # Written only when they differ, so that a new configure does not rebuild the module.
    foreach(part windowing vblank)
        file(WRITE "${px_gui_mended}/${px_gui_${part}}.new" "${px_${part}_text}")
        file(COPY_FILE "${px_gui_mended}/${px_gui_${part}}.new" "${px_gui_mended}/${px_gui_${part}}" ONLY_IF_DIFFERENT)
    endforeach()

    get_target_property(px_gui_sources juce_gui_basics INTERFACE_SOURCES)
    list(TRANSFORM px_gui_sources REPLACE "^${px_gui_module}/" "${px_gui_mended}/")
    set_target_properties(juce_gui_basics PROPERTIES INTERFACE_SOURCES "${px_gui_sources}")
    set(PX_GUI_MENDED_SOURCE "${px_gui_mended}/juce_gui_basics.cpp")
    message(STATUS "Linux windows: refresh timer stops at rest")
endif()
