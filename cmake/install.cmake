# What `cmake --install` puts in place (prefix and DESTDIR as usual): the
# program, its desktop entry and its icons in the hicolor theme, all named
# after the application id, so that a desktop's launcher lists the program
# and groups its window with the entry.

include(GNUInstallDirs)

# The identifier of the application context; the window's X11 class and
# Wayland app id are set from it at run time, and the install test checks
# that they match this entry.
set(TALLYRA_APP_ID com.tallyra.desktop)

install(TARGETS tallyra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The entry names the program by its full path, which is known only when
# installing (`cmake --install --prefix` may change the prefix).
install(CODE "
  set(TALLYRA_APP_ID ${TALLYRA_APP_ID})
  set(TALLYRA_INSTALLED_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tallyra\")
  set(TALLYRA_ENTRY_TEMPLATE \"${CMAKE_SOURCE_DIR}/cmake/desktop-entry.desktop.in\")
  set(TALLYRA_ENTRY \"${CMAKE_BINARY_DIR}/generated/${TALLYRA_APP_ID}.desktop\")
  set(TALLYRA_ENTRY_FOLDER \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/desktop-entry.cmake\")
")

# Every PNG that tools/make-icons.mjs writes, in the theme folder of its size
# (read from the PNG header, so a new size needs no change here).
file(GLOB TALLYRA_ICON_PNGS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/icons/*.png)
foreach(png ${TALLYRA_ICON_PNGS})
  file(READ ${png} header OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING ${header} 0 8 width_hex)
  string(SUBSTRING ${header} 8 8 height_hex)
  math(EXPR width "0x${width_hex}")
  math(EXPR height "0x${height_hex}")
  install(FILES ${png}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${width}x${height}/apps
          RENAME ${TALLYRA_APP_ID}.png)
endforeach()
