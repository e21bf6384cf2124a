# What belongs to an installation of the instrument, in one place. The
# install rule, the packages (Linux tarball, Debian package, Windows zips),
# the demo build and the CI's installation check all take it from here.
#
# An installation is one folder holding the plug-in and everything it reads
# beside itself. A build puts all of it into its output folder (build/bin,
# build-win32/bin), among programs that are not for users (tests,
# benchmarks, generators): the list below says which files are the
# installation's.
#
# Each entry is TARGET:FILE[,FILE...]. The entry belongs to the installation
# of every build that defines TARGET; its file is the first of the FILEs in
# the output folder (the names differ between platforms). Two FILEs are
# special: a name ending in "/" is a folder with everything in it, and
# "@content" is the factory content, as the instrument reads it: sf.txt,
# the bank files, every listed set's descriptor and the samples it names
# (listed by the program ivorel-content-files).
set(IVOREL_INSTALLATION_ENTRIES
  "Ivorel:Ivorel.so,Ivorel.dll"                     # the plug-in
  "ivorel_fs:fs.so,fs.dll"                          # the file selector
  "ivorel_manual:manual.pdf,manual.txt"             # the manual
  "factory_content:@content"                        # sample sets and banks
  "ivorel-render:ivorel-render"                     # the tools the manual names
  "ivorel-import:ivorel-import"
  "ivorel-play:ivorel-play"
  "ivorel_register_script:register-install-path.cmd"  # Windows: names the folder in the registry
  # The LV2 bundle, where the build makes one (Linux): the same instrument for
  # LV2 hosts, playing the sample sets of this installation.
  "ivorel_lv2_bundle:Ivorel.lv2/")

# The entries of the build being configured (those whose target it defines).
function(ivorel_installation_entries out)
  set(entries)
  foreach(entry IN LISTS IVOREL_INSTALLATION_ENTRIES)
    string(REGEX MATCH "^[^:]+" target "${entry}")
    if(TARGET ${target})
      list(APPEND entries "${entry}")
    endif()
  endforeach()
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

# ivorel_installation_files(<out> <folder> <lister> <entry>...)
# Sets <out> to the path of every file of the installation the entries name,
# relative to <folder> (a build's output folder, or an installation),
# reading the folder as it is now. <lister> is ivorel-content-files of a
# native build. Stops with an error naming what is missing. Runs at install
# time and in scripts (cmake -P).
function(ivorel_installation_files out folder lister)
  set(files)
  foreach(entry IN LISTS ARGN)
    string(REGEX REPLACE "^[^:]+:" "" names "${entry}")
    string(REPLACE "," ";" names "${names}")
    set(found "")
    foreach(name IN LISTS names)
      if(name STREQUAL "@content")
        execute_process(COMMAND "${lister}" "${folder}" RESULT_VARIABLE rc OUTPUT_VARIABLE listed ERROR_VARIABLE why)
        if(NOT rc EQUAL 0)
          message(FATAL_ERROR "the factory content in ${folder} is incomplete (build the target factory_content):\n${why}")
        endif()
        string(REGEX REPLACE "\n$" "" listed "${listed}")
        string(REPLACE "\n" ";" listed "${listed}")
        list(APPEND files ${listed})
        set(found "${name}")
        break()
      elseif(name MATCHES "/$" AND IS_DIRECTORY "${folder}/${name}")
        file(GLOB_RECURSE inside LIST_DIRECTORIES false RELATIVE "${folder}" "${folder}/${name}*")
        list(SORT inside)
        list(APPEND files ${inside})
        set(found "${name}")
        break()
      elseif(NOT name MATCHES "/$" AND EXISTS "${folder}/${name}" AND NOT IS_DIRECTORY "${folder}/${name}")
        list(APPEND files "${name}")
        set(found "${name}")
        break()
      endif()
    endforeach()
    if(found STREQUAL "")
      string(REPLACE ";" " or " names "${names}")
      message(FATAL_ERROR "the build has not made ${names} in ${folder} (build the target ivorel_installation)")
    endif()
  endforeach()
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# The tools an installation may hold, which a system-wide installation also
# puts on the PATH.
set(IVOREL_INSTALLATION_TOOLS ivorel-render ivorel-import ivorel-play)

# ivorel_install_installation(<folder> <lister> <destination> <entry>...)
# Copies the installation's files from <folder> into <destination> (DESTDIR
# is honoured). A destination of the form <root>/lib/vst/Ivorel is a
# system-wide installation (as the Debian package's /usr/lib/vst/Ivorel):
# the tools then also get a link in <root>/bin, and an LV2 bundle one in
# <root>/lib/lv2.
function(ivorel_install_installation folder lister destination)
  ivorel_installation_files(files "${folder}" "${lister}" ${ARGN})
  string(REGEX REPLACE "/$" "" destination "${destination}")
  foreach(f IN LISTS files)
    get_filename_component(sub "${f}" DIRECTORY)
    if(sub)
      set(sub "/${sub}")
    endif()
    file(INSTALL "${folder}/${f}" DESTINATION "${destination}${sub}" USE_SOURCE_PERMISSIONS MESSAGE_LAZY)
  endforeach()
  list(LENGTH files count)
  message(STATUS "Installed ${count} files of the instrument into ${destination}")
  if(NOT destination MATCHES "^(.*)/lib/vst/Ivorel/?$")
    return()
  endif()
  set(root "${CMAKE_MATCH_1}")
  set(links)
  foreach(tool IN LISTS IVOREL_INSTALLATION_TOOLS)
    list(FIND files "${tool}" at)
    if(at GREATER -1)
      list(APPEND links "bin/${tool}|../lib/vst/Ivorel/${tool}")
    endif()
  endforeach()
  if(files MATCHES "(^|;)Ivorel\\.lv2/")
    list(APPEND links "lib/lv2/Ivorel.lv2|../vst/Ivorel/Ivorel.lv2")
  endif()
  foreach(link IN LISTS links)
    string(REPLACE "|" ";" link "${link}")
    list(GET link 0 name)
    list(GET link 1 target)
    set(at "$ENV{DESTDIR}${root}/${name}")
    get_filename_component(dir "${at}" DIRECTORY)
    file(MAKE_DIRECTORY "${dir}")
    file(REMOVE "${at}")
    file(CREATE_LINK "${target}" "${at}" SYMBOLIC)
    message(STATUS "Link: ${at} -> ${target}")
  endforeach()
endfunction()

# cmake -DFROM=<folder> -DTO=<folder> -DLISTER=<program> -P Installation.cmake
# copies the factory content of one folder into another (the cross-builds
# take it from their native build so that their output folder is a whole
# installation too).
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED FROM AND DEFINED TO)
  ivorel_installation_files(content "${FROM}" "${LISTER}" "factory_content:@content")
  foreach(f IN LISTS content)
    get_filename_component(sub "${f}" DIRECTORY)
    file(COPY "${FROM}/${f}" DESTINATION "${TO}/${sub}")
  endforeach()
endif()
