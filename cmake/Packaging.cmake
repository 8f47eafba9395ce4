# Install rules and the Debian package.
#
#   cmake --install build --prefix P      the programs into P/bin, the font file, morvane.h
#                                         and the example programs into P/share/pelliard, the
#                                         documents into P/share/doc/morvane, and the
#                                         desktop entries, icons and file types
#   cpack -G DEB --config build/CPackConfig.cmake
#                                         the same tree under /usr as a .deb
#
# Included by the top CMakeLists.txt after every target exists. The simulator finds
# its font file in <prefix>/share/pelliard when it is not beside the executable
# (apps/pelliard/data_folder.h).
include(GNUInstallDirs)

set(ORV_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/pelliard)

# The programs a user runs; the asset generators (fontgen, skingen, icongen, refgen)
# stay in the build.
foreach(program pelliard tovelpack orvrun orvasm orvdis orvpack orvdbg orvcc)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/assets/mrvsim.dat DESTINATION ${ORV_SHARE_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/examples/include/morvane.h DESTINATION ${ORV_SHARE_DIR}/include)
if(TARGET examples)
  install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/examples/
          DESTINATION ${ORV_SHARE_DIR}/examples
          FILES_MATCHING PATTERN "*.orv")
endif()

# The documents: every Markdown page of docs/ (the guide included) but the sources
# the reference manual is generated from, the README, and the licence, which Debian
# also wants under the name "copyright".
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/
        DESTINATION ${CMAKE_INSTALL_DOCDIR}
        FILES_MATCHING PATTERN "*.md" PATTERN "*.in.md" EXCLUDE PATTERN "reference" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# The desktop: entries that open .orv in pelliard and .tvl in tovelpack, the icons
# drawn by generators/icongen, and the file types.
if(TARGET pelliard OR TARGET tovelpack)
  set(ORV_DESKTOP ${CMAKE_SOURCE_DIR}/assets/desktop)
  foreach(program pelliard tovelpack)
    if(TARGET ${program})
      install(FILES ${ORV_DESKTOP}/${program}.desktop
              DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
      install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/icons/hicolor
              DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
              FILES_MATCHING PATTERN "${program}.png" PATTERN "${program}.svg")
    endif()
  endforeach()
  install(FILES ${ORV_DESKTOP}/morvane.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
endif()

# The Debian package. dpkg's file triggers refresh the MIME database, the desktop
# entry cache and the icon cache after installation, so there are no maintainer
# scripts.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Morvane tool set developers")
set(CPACK_PACKAGE_CONTACT "The Morvane tool set developers <morvane@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Simulator, pack builder and tools for the Morvane virtual machine of the WQX handheld")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Pelliard runs Morvane byte-code programs (.orv) on a picture of the WQX\n\
handheld; TovelPack gathers programs and data files into pack files (.pac).\n\
Command-line tools assemble, disassemble, run headless, debug and pack\n\
programs. Example programs and the guide are included.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own dialogs and buttons in Chinese, like the rest of the windows.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_STRIP_FILES ON)
include(CPack)
