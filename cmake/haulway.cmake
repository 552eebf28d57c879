# Helpers shared by the folders' CMake files.

# haulway_library(<name> <dependencies>...): one static library of every .cpp below the
# calling folder. Includes are written from the project root ("engine/task.h").
function(haulway_library name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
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
