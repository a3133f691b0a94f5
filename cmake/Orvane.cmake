# Helpers shared by the CMake lists of the tree.

# A library of the tree. It is an object library so that every program gets
# all of its units: several register Scheme primitives from static
# initialisers that nothing else references. A program therefore names every
# library it needs, the ones below it included (objects are not passed on).
function(orvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# An installed program: orvane_program(NAME SOURCES ... LIBRARIES ...)
function(orvane_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
  install(TARGETS ${name} DESTINATION ${ORVANE_INSTALL_ROOT}/bin)
endfunction()
