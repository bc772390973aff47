# Each gen-*.cmake adds its generated sources to its area's library with target_sources.
file(GLOB BQ_GENERATORS ${CMAKE_CURRENT_LIST_DIR}/gen-*.cmake)
foreach(generator IN LISTS BQ_GENERATORS)
  include(${generator})
endforeach()
