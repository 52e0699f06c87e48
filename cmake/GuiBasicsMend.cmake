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
include(cmake/ModuleMend.cmake)

# Each edit: its file, the text as JUCE 7.0.5 has it, then what it becomes.
set(px_gui_windowing "native/juce_linux_Windowing.cpp")
foreach(edit repaint vblank rest)
    set(px_gui_${edit}_file "${px_gui_windowing}")
endforeach()
set(px_gui_listener_file "windows/juce_VBlankAttachement.cpp")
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

px_mend_module(juce_gui_basics "${CMAKE_CURRENT_BINARY_DIR}/juce-gui-mended" px_gui_mended
    EDITS px_gui_repaint px_gui_vblank px_gui_rest px_gui_listener
    TARGETS juce_gui_basics)
if(px_gui_mended)
    set(PX_GUI_MENDED_SOURCE "${px_gui_mended}/juce_gui_basics.cpp")
endif()
px_mend_report("Linux windows: refresh timer stops at rest" "${px_gui_mended}"
               "an open editor has a message posted to the message thread at every host idle call, at rest too.")
