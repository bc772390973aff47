# The check that forbids an upward include: for every area and every area that
# is not below it, a one-line file including one of the upper area's headers is
# compiled with the lower area's include path and must fail to find it.
set(BQ_LAYERING_DIR ${CMAKE_BINARY_DIR}/layering)
file(MAKE_DIRECTORY ${BQ_LAYERING_DIR})
foreach(area IN LISTS BQ_AREAS)
  if(NOT TARGET bq_${area})
    continue()
  endif()
  set(flags -I${CMAKE_BINARY_DIR}/include/${area})
  foreach(used IN LISTS BQ_USES_${area})
    list(APPEND flags -I${CMAKE_BINARY_DIR}/include/${used})
  endforeach()
  foreach(upper IN LISTS BQ_AREAS)
    if(upper STREQUAL area OR upper IN_LIST BQ_USES_${area} OR NOT TARGET bq_${upper})
      continue()
    endif()
    file(GLOB upper_headers ${CMAKE_CURRENT_SOURCE_DIR}/src/${upper}/*.h)
    list(GET upper_headers 0 header)
    get_filename_component(header ${header} NAME)
    set(probe ${BQ_LAYERING_DIR}/${area}_includes_${upper}.cpp)
    file(WRITE ${probe} "#include \"${upper}/${header}\"\n")
    add_test(NAME layering_${area}_cannot_include_${upper}
      COMMAND ${CMAKE_CXX_COMPILER} -std=c++2b -fsyntax-only ${flags} ${probe})
    set_tests_properties(layering_${area}_cannot_include_${upper} PROPERTIES
      PASS_REGULAR_EXPRESSION "${upper}/${header}(: No such file or directory|. file not found)")
  endforeach()
endforeach()
