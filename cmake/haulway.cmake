# Helpers shared by the folders' CMake files.

# haulway_unity(<target>): with HAULWAY_UNITY on (the default), the target's sources compile in
# batches of eight to a translation unit, which halves a clean build (the test run builds everything
# three times). Every source compiles in the batches: a helper two sources need is shared (in a
# header, the math ones in engine/math.h), and a file-local one takes a name no neighbour uses.
function(haulway_unity target)
  if(NOT HAULWAY_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endfunction()

# haulway_library(<name> <dependencies>...): one static library of every .cpp below the
# calling folder. Includes are written from the project root ("engine/task.h").
function(haulway_library name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
    haulway_unity(${name})
  else()
    # A folder whose first sources have not been written yet.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
  set_property(GLOBAL APPEND PROPERTY HAULWAY_LIBRARIES ${name})
endfunction()

# All engine and game libraries built so far, in layer order.
function(haulway_all_libraries out)
  get_property(libs GLOBAL PROPERTY HAULWAY_LIBRARIES)
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

# haulway_used_libraries(<out> <sources>...): the libraries whose headers the given sources include,
# following the includes of headers that belong to no library (the tests' and fuzzers' own helpers).
# A program linked with only these builds without the rest, which the sanitizer and fuzzer builds
# would otherwise compile for nothing.
function(haulway_used_libraries out)
  get_property(all GLOBAL PROPERTY HAULWAY_LIBRARIES)
  set(queue ${ARGN})
  set(seen "")
  set(used "")
  while(queue)
    list(POP_FRONT queue file)
    if(file IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${file})
    get_filename_component(here ${file} DIRECTORY)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" name "${line}")
      string(REGEX MATCH "^[a-z_]+/[a-z_]+" top2 "${name}")
      string(REGEX MATCH "^[a-z_]+" top "${name}")
      if(top2 STREQUAL "tools/worldgen")
        list(APPEND used worldgen_core)
      elseif(top2 STREQUAL "tools/route_drive")
        list(APPEND used route_drive_core)
      elseif(top IN_LIST all AND name MATCHES "/" AND EXISTS ${PROJECT_SOURCE_DIR}/${name})
        # A library's own header (a test helper under tests/ named like one, "race/race_fixture.h",
        # is followed below).
        list(APPEND used ${top})
      else()
        foreach(base ${here} ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR})
          if(EXISTS ${base}/${name})
            get_filename_component(found ${base}/${name} ABSOLUTE)
            list(APPEND queue ${found})
            break()
          endif()
        endforeach()
      endif()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES used)
  # Layer order, so that a static library comes before those it uses.
  set(ordered "")
  foreach(lib IN LISTS all)
    if(lib IN_LIST used)
      list(APPEND ordered ${lib})
    endif()
  endforeach()
  set(${out} ${ordered} PARENT_SCOPE)
endfunction()

# haulway_hot_code(<target>): the target compiled at -O3 in the optimised builds, for the code a
# frame spends most of its time in. The software rasterizer's fills and per-face set-up drew the
# town scene about 5 % quicker so (the span loops inlined into the fills, more of them unrolled), for
# a quarter more compile time of that library alone. Not in the sanitizer and fuzzer builds, whose
# own light optimising keeps them quick to build.
function(haulway_hot_code target)
  if(HAULWAY_SANITIZE OR HAULWAY_FUZZ)
    return()
  endif()
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-O3>)
endfunction()
