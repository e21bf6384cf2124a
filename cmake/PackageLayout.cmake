# Read by cpack for each package it writes (CPACK_PROJECT_CONFIG_FILE): where
# the installation goes inside the package.
if(CPACK_GENERATOR STREQUAL "DEB")
  # System-wide: hosts look for VST 2 plug-ins in /usr/lib/vst; the install
  # rule links the tools into /usr/bin (cmake/Installation.cmake).
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr/lib/vst/Ivorel)
else()
  # An archive holds one folder, "Ivorel", ready to be placed in the host's
  # plug-in folder.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PACKAGING_INSTALL_PREFIX /Ivorel)
endif()
