# `cmake --install` (CMAKE_INSTALL_PREFIX, DESTDIR) puts every format where hosts on Linux look
# for system-wide plug-ins, with the GNU directory names:
#   lib/vst3/PX FET Comp.vst3                               the VST3 bundle
#   share/vst3/presets/Pelmora Audio/PX FET Comp/           its factory presets
#   lib/lv2/PX FET Comp.lv2                                 the LV2 bundle, presets inside
#   bin/px-fet-comp                                         the Standalone application
#   share/applications, share/icons/hicolor/scalable/apps   its menu entry and icon
#   share/man/man1/px-fet-comp.1                            its manual page
#   share/doc/px-fet-comp                                   README and copyright
# The plug-in folders are lib/vst3 and lib/lv2 under every prefix, never a multiarch library
# folder: those two are where the formats' hosts search. It installs what the Release build
# made; it builds nothing itself.
include(GNUInstallDirs)

set(px_artefacts "${CMAKE_BINARY_DIR}/PXFetComp_artefacts/${CMAKE_BUILD_TYPE}")
set(px_product "PX FET Comp")

if(TARGET PXFetComp_VST3)
    install(DIRECTORY "${px_artefacts}/VST3/${px_product}.vst3"
            DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
    install(DIRECTORY "${PX_VST3_PRESETS_DIR}/"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/vst3/presets/Pelmora Audio/${px_product}"
            FILES_MATCHING PATTERN "*.vstpreset")
endif()

if(TARGET PXFetComp_LV2)
    install(DIRECTORY "${px_artefacts}/LV2/${px_product}.lv2"
            DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
endif()

if(TARGET PXFetComp_Standalone)
    install(PROGRAMS "${px_artefacts}/Standalone/${px_product}"
            DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME px-fet-comp)
    install(FILES packaging/px-fet-comp.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
    install(FILES packaging/px-fet-comp.svg DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
    install(FILES packaging/px-fet-comp.1 DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()

install(FILES README.md debian/copyright DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/px-fet-comp")
