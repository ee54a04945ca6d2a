# Unit tests sit beside the code they test. Each folder registers its test
# sources and the library they test; tests/ links them all into one binary.
function(plix_add_unit_tests library)
  if(NOT PLIX_BUILD_TESTS)
    return()
  endif()
  foreach(source ${ARGN})
    set_property(GLOBAL APPEND PROPERTY PLIX_UNIT_TEST_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY PLIX_UNIT_TEST_LIBRARIES ${library})
endfunction()
