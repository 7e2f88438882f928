# What `cmake --install <build> --prefix <P>` lays out: the program, its desktop entry, its
# icons in the hicolor theme and its metadata for software centres. Nothing here makes the
# program the default handler of any file type: that stays the user's choice.

include(GNUInstallDirs)

set(PELLORY_APP_ID app.pellory.imageviewer)
set(PELLORY_DESKTOP_DIR ${CMAKE_CURRENT_LIST_DIR}/desktop)
set(PELLORY_ICON_DIR ${CMAKE_CURRENT_LIST_DIR}/icons)

if(TARGET PelloryImageViewer)
  install(TARGETS PelloryImageViewer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${PELLORY_DESKTOP_DIR}/${PELLORY_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PELLORY_DESKTOP_DIR}/${PELLORY_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The theme looks icons up by the application identifier. The 256 px icon is the 128 px one
# at double density. OPTIONAL so that the rest still installs while an icon is missing; the
# install test checks that all three arrive.
foreach(size 32 128)
  install(FILES ${PELLORY_ICON_DIR}/${size}x${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${PELLORY_APP_ID}.png OPTIONAL)
endforeach()
install(FILES ${PELLORY_ICON_DIR}/128x128@2x.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME ${PELLORY_APP_ID}.png OPTIONAL)
