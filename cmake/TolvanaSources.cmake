# Every source is listed by name, and headers are reached through trees of forwarding headers in
# the build folder, never through the source tree. A tree holds only the headers given to it, each
# at the path the sources name it by ("platform/db/Statement.h"), so a library's private headers
# cannot be included from the layers above it, nor a layer's headers from a target that does not
# link that layer. Qt reaches its own headers the same way.

# Fails the configuration when a source file under the current source folder is not among the
# given files (paths relative to that folder): a file left out of the lists would silently not be
# built, and a test file left out would silently never run.
function(tolvana_check_listed)
  set(folder "${CMAKE_CURRENT_SOURCE_DIR}")
  file(GLOB_RECURSE present RELATIVE "${folder}" "${folder}/*.cpp" "${folder}/*.h")
  list(REMOVE_ITEM present ${ARGN})
  if(present)
    list(JOIN present "\n  " unlisted)
    message(FATAL_ERROR "Not listed in ${folder}/CMakeLists.txt:\n  ${unlisted}")
  endif()
endfunction()

# Writes the tree `name` under the build folder: one forwarding header for each of `headers`
# (paths relative to the current source folder), at the path it has from the project's root.
# Forwarders of headers no longer given are removed. Sets `<name>_DIR` to the tree's root.
function(tolvana_header_tree name)
  set(tree "${PROJECT_BINARY_DIR}/include/${name}")
  file(MAKE_DIRECTORY "${tree}")
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  set(wanted)
  foreach(header IN LISTS ARGN)
    set(forwarder "${tree}/${folder}/${header}")
    get_filename_component(forwarder_dir "${forwarder}" DIRECTORY)
    # Relative, so the forwarder reads the same in every checkout and ccache can share results.
    file(RELATIVE_PATH target "${forwarder_dir}" "${CMAKE_CURRENT_SOURCE_DIR}/${header}")
    file(CONFIGURE OUTPUT "${forwarder}" CONTENT "#include \"${target}\"\n")
    list(APPEND wanted "${folder}/${header}")
  endforeach()
  file(GLOB_RECURSE present RELATIVE "${tree}" "${tree}/*")
  if(wanted)
    list(REMOVE_ITEM present ${wanted})
  endif()
  foreach(stale IN LISTS present)
    file(REMOVE "${tree}/${stale}")
  endforeach()
  set(${name}_DIR "${tree}" PARENT_SCOPE)
endfunction()

# Gives a library its headers: those in SOURCES are public; those in PRIVATE_HEADERS, and any
# named *_p.h, are reachable only from the library's own sources and from targets that link
# `<target>-private` (the library's own white-box tests). A public header that includes a private
# one fails to compile in every layer above, which is the point.
function(tolvana_library_headers target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PRIVATE_HEADERS")
  set(public ${arg_SOURCES})
  list(FILTER public INCLUDE REGEX "\\.h$")
  set(private ${public})
  list(FILTER private INCLUDE REGEX "_p\\.h$")
  list(FILTER public EXCLUDE REGEX "_p\\.h$")
  list(APPEND private ${arg_PRIVATE_HEADERS})

  tolvana_header_tree(${target} ${public})
  tolvana_header_tree(${target}-private ${private})
  target_include_directories(${target} PUBLIC "${${target}_DIR}" PRIVATE "${${target}-private_DIR}")

  add_library(${target}-private INTERFACE)
  target_include_directories(${target}-private INTERFACE "${${target}-private_DIR}")
  target_link_libraries(${target}-private INTERFACE ${target})
endfunction()

# Every C++ target below `dir` uses the common headers (cmake/tolvana_pch.h) precompiled once for
# the whole tree; the test programs use theirs (the same with GoogleTest and the test printers,
# tests/support/Printers.h) precompiled once for all of them. One precompiled header per target
# cost every target seconds of compiling and over a hundred megabytes on disk, and the test
# programs could not use theirs: the printers came first.
#
# A precompiled header serves only code compiled with every macro it was compiled with, so each
# is compiled in a target of its own holding nothing but what all its users share (see
# tolvana_precompile_donor): "tolvana-pch", with the platform library's usage, for the libraries,
# modules and programs; "tolvana-test-pch", with the test support library's, for the programs that
# link that library (tests/CMakeLists.txt makes it beside them).
function(tolvana_precompile_all dir)
  tolvana_precompile_donor(tolvana-pch tolvana-platform)
  target_precompile_headers(tolvana-pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/tolvana_pch.h)
  if(TARGET tolvana-test-pch)
    target_precompile_headers(tolvana-test-pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/tolvana_pch.h
                              <gtest/gtest.h> ${PROJECT_SOURCE_DIR}/tests/support/Printers.h)
  endif()
  tolvana_precompile_targets(${dir} targets)
  foreach(target IN LISTS targets)
    get_target_property(links ${target} LINK_LIBRARIES)
    if(target MATCHES "^tolvana(-test)?-pch$")
      continue()
    elseif(target STREQUAL "tolvana-test-support" OR (links AND "tolvana-test-support" IN_LIST links))
      target_precompile_headers(${target} REUSE_FROM tolvana-test-pch)
    else()
      target_precompile_headers(${target} REUSE_FROM tolvana-pch)
    endif()
  endforeach()
endfunction()

# A target that only compiles a precompiled header, with the usage requirements of the given
# targets and nothing more, for the targets that link them to reuse.
function(tolvana_precompile_donor name)
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/tolvana_pch.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  # Their usage requirements, not a link: the targets themselves reuse the header, and a link
  # would make each wait for the other.
  foreach(target IN LISTS ARGN)
    foreach(usage IN ITEMS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES COMPILE_OPTIONS)
      set_property(TARGET ${name} APPEND PROPERTY ${usage}
                   $<TARGET_PROPERTY:${target},INTERFACE_${usage}>)
    endforeach()
  endforeach()
endfunction()

# The C++ targets below `dir` that compile sources of their own and may use a precompiled header.
function(tolvana_precompile_targets dir out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(disabled ${target} DISABLE_PRECOMPILE_HEADERS)
    if(type MATCHES "^(SHARED_LIBRARY|STATIC_LIBRARY|OBJECT_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$"
       AND NOT disabled)
      get_target_property(sources ${target} SOURCES)
      list(FILTER sources INCLUDE REGEX "\\.cpp$")
      if(sources)
        list(APPEND found ${target})
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    tolvana_precompile_targets(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
