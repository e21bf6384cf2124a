# The build-machine part of a cross-build for Windows. The editor artwork
# (EditorArtwork.rc with its bitmaps) and the factory content are made by
# programs of this project that must run where the build runs, so they come
# from a native build of it: the one named by IVOREL_HOST_BUILD (configured
# already, e.g. the Linux release build), or else one made here as a
# sub-build in host/.
set(IVOREL_HOST_BUILD "" CACHE PATH "Native build folder that makes the artwork, content and manual (a sub-build when empty)")
if(IVOREL_HOST_BUILD)
  set(IVOREL_HOST_DIR ${IVOREL_HOST_BUILD})
  # The native build runs as a build of its own: without the make flags of
  # this one, whose job server it cannot reach (make would warn).
  add_custom_target(ivorel_host_files
    COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MFLAGS
            ${CMAKE_COMMAND} --build ${IVOREL_HOST_DIR} --target ivorel_host_files
    BYPRODUCTS ${IVOREL_HOST_DIR}/resources/artwork/EditorArtwork.rc
    COMMENT "Artwork, content and manual from the native build in ${IVOREL_HOST_DIR}"
    VERBATIM)
else()
  include(ExternalProject)
  set(IVOREL_HOST_DIR ${CMAKE_BINARY_DIR}/host)
  ExternalProject_Add(ivorel_host_files
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${IVOREL_HOST_DIR}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DIVOREL_TESTS=OFF -DIVOREL_BENCH=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${IVOREL_HOST_DIR} --target ivorel_host_files
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${IVOREL_HOST_DIR}/resources/artwork/EditorArtwork.rc)
endif()
set(IVOREL_HOST_ARTWORK_DIR ${IVOREL_HOST_DIR}/resources/artwork)
set(IVOREL_CONTENT_DIR ${IVOREL_HOST_DIR}/bin)
# The factory content, copied from the native build into the output folder,
# which then holds the whole installation, as a native build's does.
add_custom_target(factory_content ALL
  COMMAND ${CMAKE_COMMAND} -DFROM=${IVOREL_CONTENT_DIR} -DTO=${CMAKE_BINARY_DIR}/bin
          -DLISTER=${IVOREL_HOST_DIR}/bin/ivorel-content-files -P ${CMAKE_SOURCE_DIR}/cmake/Installation.cmake
  COMMENT "Factory content from the native build in ${IVOREL_HOST_DIR}"
  VERBATIM)
add_dependencies(factory_content ivorel_host_files)
