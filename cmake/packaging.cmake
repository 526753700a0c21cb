# What `cmake --install` puts where (GNUInstallDirs), and the Debian package CPack makes from
# it: the two programs, the data a new home folder is filled from, the man pages, the desktop
# entry with its icon, bash completion and the documentation.

# The icon, drawn from its block picture.
add_executable(mkicon ${CMAKE_SOURCE_DIR}/tools/mkicon.cpp)
target_link_libraries(mkicon PRIVATE PNG::PNG)
set(KOLVANE_ICON_SIZES 16 32 48 64 128 256)
set(icon_outputs ${CMAKE_BINARY_DIR}/icons/kolvane.svg)
foreach(size ${KOLVANE_ICON_SIZES})
  list(APPEND icon_outputs ${CMAKE_BINARY_DIR}/icons/${size}x${size}/kolvane.png)
endforeach()
add_custom_command(OUTPUT ${icon_outputs}
  COMMAND mkicon ${CMAKE_SOURCE_DIR}/data/desktop/icon.txt ${CMAKE_BINARY_DIR}/icons
  DEPENDS mkicon ${CMAKE_SOURCE_DIR}/data/desktop/icon.txt
  COMMENT "Drawing the icon"
  VERBATIM)

# Man pages are installed compressed, as Debian keeps them (gzip -n: no time stamp, so the
# package is the same from the same tree).
set(man_outputs)
foreach(page kolvane.1 kolvane-render.1)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "gzip -9nc '${CMAKE_SOURCE_DIR}/docs/man/${page}' > '${CMAKE_BINARY_DIR}/man/${page}.gz'"
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/${page}
    COMMENT "Compressing the man page ${page}"
    VERBATIM)
  list(APPEND man_outputs ${CMAKE_BINARY_DIR}/man/${page}.gz)
endforeach()
add_custom_target(kolvane_package_files ALL DEPENDS ${icon_outputs} ${man_outputs})

install(TARGETS kolvane kolvane-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Everything the first start copies into a home folder; the programs find it beside
# themselves (PREFIX/bin -> PREFIX/share/kolvane).
install(DIRECTORY ${CMAKE_BINARY_DIR}/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kolvane)
install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/kolvane.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/icons/kolvane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size ${KOLVANE_ICON_SIZES})
  install(FILES ${CMAKE_BINARY_DIR}/icons/${size}x${size}/kolvane.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
# bash-completion loads a command's completion from a file of the command's name.
foreach(cmd kolvane kolvane-render)
  install(FILES ${CMAKE_SOURCE_DIR}/data/completion/kolvane
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${cmd})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        PATTERN man EXCLUDE)

# The Debian package: `cpack -G DEB` in a build configured with -DCMAKE_INSTALL_PREFIX=/usr
# (tools/package-check.sh does it all). Library dependencies come from dpkg-shlibdeps; the
# character ROM is read at run time from the vgabios package, so that one is named.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kolvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Videotex terminal for Prestel, Minitel and ANSI services")
set(CPACK_PACKAGE_DESCRIPTION
    "kolvane dials Prestel viewdata, French Teletel (Minitel) and ANSI bulletin-board\n\
services through a Hayes modem and draws their pages with its own fonts on an emulated\n\
PC graphics screen. Around that it keeps a service directory, captures and replays\n\
pages and plays log-on scripts. A built-in modem reaches today's services over TCP,\n\
telnet and WebSocket; real modems and serial lines work too.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "kolvane developers <kolvane@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "vgabios")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
include(CPack)
