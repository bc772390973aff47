# Long fuzzing runs: each target linked with the mutation driver, sanitizers on.
file(GLOB BQ_FUZZ_TARGETS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
foreach(target_source IN LISTS BQ_FUZZ_TARGETS)
  get_filename_component(name ${target_source} NAME_WE)
  add_executable(${name}_mutate ${target_source} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/mutate_main.cpp)
  target_compile_options(${name}_mutate PRIVATE ${BQ_WARNINGS})
  target_link_libraries(${name}_mutate PRIVATE bq_core)
endforeach()
