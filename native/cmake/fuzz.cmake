# libFuzzer builds of every fuzz/<name>_fuzz.cpp, run by scripts/fuzz.sh.
file(GLOB BQ_FUZZ_TARGETS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
foreach(target_source IN LISTS BQ_FUZZ_TARGETS)
  get_filename_component(name ${target_source} NAME_WE)
  add_executable(${name} ${target_source})
  target_compile_options(${name} PRIVATE ${BQ_WARNINGS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE bq_core)
endforeach()
