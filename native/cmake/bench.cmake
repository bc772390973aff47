find_package(benchmark REQUIRED)
file(GLOB BQ_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*_bench.cpp)
foreach(source IN LISTS BQ_BENCH_SOURCES)
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE bq_core benchmark::benchmark benchmark::benchmark_main)
endforeach()

# One search request as the command runs it, for whole-process comparisons
# (bench/workspace.sh); never installed.
add_executable(search_run ${CMAKE_CURRENT_SOURCE_DIR}/bench/search_run.cpp)
target_compile_options(search_run PRIVATE ${BQ_WARNINGS})
target_link_libraries(search_run PRIVATE bq_core)
