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

# Every C++ target below `dir` compiles the common headers once (cmake/tolvana_pch.h): a clean
# build of the tree takes a fraction of the time.
function(tolvana_precompile_all dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(SHARED_LIBRARY|STATIC_LIBRARY|OBJECT_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      get_target_property(sources ${target} SOURCES)
      list(FILTER sources INCLUDE REGEX "\\.cpp$")
      if(sources)
        target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/tolvana_pch.h)
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    tolvana_precompile_all(${sub})
  endforeach()
endfunction()
