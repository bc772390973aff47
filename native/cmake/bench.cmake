find_package(benchmark REQUIRED)
file(GLOB BQ_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*_bench.cpp)
foreach(source IN LISTS BQ_BENCH_SOURCES)
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE bq_core benchmark::benchmark benchmark::benchmark_main)
endforeach()

# Whole-process drivers, timed by the scripts in bench/ beside their peers.
file(GLOB BQ_BENCH_DRIVERS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*_driver.cpp)
foreach(source IN LISTS BQ_BENCH_DRIVERS)
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE ${BQ_WARNINGS})
  # Only the libraries it calls, so its start costs what a small tool's does.
  target_link_options(${name} PRIVATE -Wl,--as-needed)
  target_link_libraries(${name} PRIVATE bq_core)
endforeach()
