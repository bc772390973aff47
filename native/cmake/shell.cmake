# The GTK shell: the web build packed into the executable.
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 gio-unix-2.0)
enable_language(ASM)

add_executable(bq_pack_assets tools/pack_assets.cpp)
target_link_libraries(bq_pack_assets PRIVATE PkgConfig::BROTLI OpenSSL::Crypto)

set(BQ_WEB_DIR ${CMAKE_CURRENT_SOURCE_DIR}/../web)
file(GLOB_RECURSE BQ_WEB_SOURCES CONFIGURE_DEPENDS
  ${BQ_WEB_DIR}/src/* ${BQ_WEB_DIR}/public/* ${BQ_WEB_DIR}/*.html
  ${BQ_WEB_DIR}/package.json ${BQ_WEB_DIR}/package-lock.json ${BQ_WEB_DIR}/vite.config.ts ${BQ_WEB_DIR}/tsconfig.json)
set(BQ_WEB_STAMP ${CMAKE_BINARY_DIR}/web-build.stamp)
add_custom_command(OUTPUT ${BQ_WEB_STAMP}
  COMMAND npm run build --silent
  COMMAND ${CMAKE_COMMAND} -E touch ${BQ_WEB_STAMP}
  WORKING_DIRECTORY ${BQ_WEB_DIR}
  DEPENDS ${BQ_WEB_SOURCES}
  COMMENT "Building the web front end"
  VERBATIM)

set(BQ_ASSET_DIR ${CMAKE_BINARY_DIR}/assets)
add_custom_command(OUTPUT ${BQ_ASSET_DIR}/assets_table.cpp ${BQ_ASSET_DIR}/assets_blob.S ${BQ_ASSET_DIR}/assets_blob.bin
  COMMAND bq_pack_assets ${BQ_WEB_DIR}/dist ${BQ_ASSET_DIR}
  DEPENDS ${BQ_WEB_STAMP} bq_pack_assets
  COMMENT "Packing the web front end"
  VERBATIM)
set_source_files_properties(${BQ_ASSET_DIR}/assets_blob.S PROPERTIES OBJECT_DEPENDS ${BQ_ASSET_DIR}/assets_blob.bin)

file(GLOB BQ_SHELL_SOURCES CONFIGURE_DEPENDS src/shell/*.cpp)
add_executable(brightquill ${BQ_SHELL_SOURCES} ${BQ_ASSET_DIR}/assets_table.cpp ${BQ_ASSET_DIR}/assets_blob.S)
target_compile_options(brightquill PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${BQ_WARNINGS}>)
target_link_libraries(brightquill PRIVATE bq_core PkgConfig::GTK)
# The shell service rows come from the bridge schema.
add_dependencies(brightquill bq_bridge_tables)

include(${CMAKE_CURRENT_SOURCE_DIR}/packaging/install.cmake)
