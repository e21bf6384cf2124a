# The installation and the release packages, from the one list of what an
# installation holds (cmake/Installation.cmake).
#   cmake --install build --prefix ~/.vst/Ivorel
# copies the installation into that folder;
#   cd build && cpack
# writes the release archive (Linux: a tarball, Windows: a zip), one folder
# "Ivorel" to place in the host's plug-in folder; on Linux
#   cd build && cpack -G DEB
# writes the Debian package: the installation in /usr/lib/vst/Ivorel, the
# tools linked into /usr/bin.
include(${CMAKE_CURRENT_LIST_DIR}/Installation.cmake)

if(WIN32)
  # The registry script, beside the plug-in in the output folder.
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/bin/register-install-path.cmd
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/cmake/register-install-path.cmd ${CMAKE_BINARY_DIR}/bin/
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/register-install-path.cmd
    VERBATIM)
  add_custom_target(ivorel_register_script ALL DEPENDS ${CMAKE_BINARY_DIR}/bin/register-install-path.cmd)
endif()

# Everything the installation holds, built (the demo builds this target).
ivorel_installation_entries(IVOREL_ENTRIES)
add_custom_target(ivorel_installation)
foreach(entry IN LISTS IVOREL_ENTRIES)
  string(REGEX MATCH "^[^:]+" target "${entry}")
  add_dependencies(ivorel_installation ${target})
endforeach()

# ivorel-content-files of the native build lists the factory content.
if(WIN32)
  set(IVOREL_CONTENT_LISTER ${IVOREL_HOST_DIR}/bin/ivorel-content-files)
else()
  set(IVOREL_CONTENT_LISTER $<TARGET_FILE:ivorel-content-files>)
endif()
install(CODE "
  include(\"${CMAKE_CURRENT_LIST_DIR}/Installation.cmake\")
  ivorel_install_installation(\"${CMAKE_BINARY_DIR}/bin\" \"${IVOREL_CONTENT_LISTER}\" \"\${CMAKE_INSTALL_PREFIX}\"
                              \"${IVOREL_ENTRIES}\")
")

set(CPACK_PACKAGE_NAME Ivorel)
set(CPACK_PACKAGE_VENDOR Kalvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Ivorel multisample instrument (VST 2)")
set(CPACK_PACKAGE_DESCRIPTION
    "A multisample software instrument as a VST 2 plug-in, with its factory sample sets and programs, its manual, and the offline renderer, importer and JACK player.")
set(CPACK_PACKAGE_CONTACT "Kalvo")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # One zip per width: the 32-bit and the 64-bit plug-in.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME Ivorel-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME Ivorel-${PROJECT_VERSION}-win32)
  endif()
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME Ivorel-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
# The layout of each package (archives: one folder "Ivorel"; the Debian
# package: /usr/lib/vst/Ivorel), chosen per generator when cpack runs.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageLayout.cmake)

# The Debian package. The libraries it needs come from dpkg-shlibdeps; the
# file selector shows the desktop's dialog through zenity or kdialog, and the
# Manual button opens the PDF with xdg-open.
set(CPACK_DEBIAN_PACKAGE_NAME ivorel)
find_program(IVOREL_DPKG dpkg)
if(IVOREL_DPKG)
  execute_process(COMMAND ${IVOREL_DPKG} --print-architecture OUTPUT_VARIABLE IVOREL_DEB_ARCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(CPACK_DEBIAN_FILE_NAME Ivorel_${PROJECT_VERSION}_${IVOREL_DEB_ARCH}.deb)
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zenity | kdialog, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
include(CPack)
