find_package(GTest REQUIRED)
include(GoogleTest)

# One test executable per test file: tests/<area>/<name>_test.cpp -> bq_<area>_<name>_test.
# Helpers every test may use live in tests/support/, an area's own in tests/<area>/support/;
# their sources link into each test.
file(GLOB BQ_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*/*_test.cpp)
foreach(test_source IN LISTS BQ_TEST_SOURCES)
  get_filename_component(name ${test_source} NAME_WE)
  get_filename_component(area_dir ${test_source} DIRECTORY)
  get_filename_component(area ${area_dir} NAME)
  file(GLOB support_sources CONFIGURE_DEPENDS ${area_dir}/support/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
  set(target bq_${area}_${name})
  add_executable(${target} ${test_source} ${support_sources})
  target_compile_options(${target} PRIVATE ${BQ_WARNINGS})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE bq_core GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endforeach()

# Fuzz targets replayed over their seed corpus: fuzz/<name>_fuzz.cpp with
# fuzz/corpus/<name>/.
file(GLOB BQ_FUZZ_TARGETS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp)
foreach(target_source IN LISTS BQ_FUZZ_TARGETS)
  get_filename_component(name ${target_source} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" short ${name})
  add_executable(${name}_replay ${target_source} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_compile_options(${name}_replay PRIVATE ${BQ_WARNINGS})
  target_link_libraries(${name}_replay PRIVATE bq_core)
  add_test(NAME fuzz_replay_${short}
    COMMAND ${name}_replay ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${short})
  set_tests_properties(fuzz_replay_${short} PROPERTIES TIMEOUT 300)
endforeach()

# The configure-time step that embeds the publisher certificate.
add_test(NAME publisher_certificate_embedding
  COMMAND ${CMAKE_COMMAND} -DWORK=${CMAKE_BINARY_DIR}/publisher-certificate-test
    -P ${CMAKE_CURRENT_SOURCE_DIR}/tests/cmake/publisher_certificate_test.cmake)
