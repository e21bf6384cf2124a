# The installation: what a user needs beside each other in one folder (the
# plug-in finds its data beside itself), and nothing else.
#   cmake --install build --prefix ~/.vst/Ivorel
# (with the LV2 bundle in lib/lv2/ under the prefix)
# and the release packages (cpack in the build folder): a tarball on Linux,
# a zip for Windows with register-install-path.cmd, which names the unpacked
# folder as InstallPath in the registry.
install(FILES $<TARGET_FILE:Ivorel> $<TARGET_FILE:ivorel_fs> DESTINATION .)
if(TARGET ivorel_manual)
  install(FILES ${IVOREL_MANUAL} DESTINATION .)
endif()
# The factory installation: the sample-set list, the sets' descriptors and
# sample files, and the base bank.
install(CODE "
  set(content \"${IVOREL_CONTENT_DIR}\")
  if(NOT EXISTS \"\${content}/sf.txt\" OR NOT EXISTS \"\${content}/IvorelSoundpack0.bnk\")
    message(FATAL_ERROR \"no factory content in \${content}: build the target factory_content first\")
  endif()
  file(GLOB sets \"\${content}/*.SF.txt\")
  file(INSTALL \${sets} \"\${content}/sf.txt\" \"\${content}/IvorelSoundpack0.bnk\" \"\${content}/samples\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}\")
")
if(WIN32)
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/register-install-path.cmd DESTINATION .)
endif()
# The LV2 bundle, where it is built: PREFIX/lib/lv2/Ivorel.lv2. It plays the
# data installed above (it finds PREFIX from its own folder), so both formats
# share one copy of the sample sets.
if(TARGET Ivorel_lv2)
  install(FILES $<TARGET_FILE:Ivorel_lv2> ${IVOREL_LV2_BUNDLE}/manifest.ttl ${IVOREL_LV2_BUNDLE}/Ivorel.ttl
                ${IVOREL_LV2_BUNDLE}/presets.ttl
          DESTINATION lib/lv2/Ivorel.lv2)
  if(TARGET Ivorel_lv2_ui)
    install(FILES $<TARGET_FILE:Ivorel_lv2_ui> DESTINATION lib/lv2/Ivorel.lv2)
  endif()
endif()

set(CPACK_PACKAGE_NAME Ivorel)
set(CPACK_PACKAGE_VENDOR Kalvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Ivorel multisample instrument (VST 2)")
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
# The archive holds one folder, "Ivorel", ready to be placed in the host's
# plug-in folder.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
include(CPack)
