# The converter tables of the text encodings, generated from the Encoding
# Standard's index data in the pinned npm package text-encoding (web/).
find_program(BQ_NODE node REQUIRED)
set(BQ_ENCODING_INDEXES ${CMAKE_CURRENT_SOURCE_DIR}/../web/node_modules/text-encoding/lib/encoding-indexes.js)
if(NOT EXISTS ${BQ_ENCODING_INDEXES})
  message(FATAL_ERROR "${BQ_ENCODING_INDEXES} is missing: run scripts/setup.sh (npm ci in web/) first")
endif()
set(BQ_ENCODING_TABLES ${BQ_GENERATED_DIR}/encoding_indexes.cpp)
add_custom_command(OUTPUT ${BQ_ENCODING_TABLES}
  COMMAND ${BQ_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/gen_encoding_tables.cjs ${BQ_ENCODING_INDEXES} ${BQ_ENCODING_TABLES}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/gen_encoding_tables.cjs ${BQ_ENCODING_INDEXES}
  COMMENT "Generating the encoding tables"
  VERBATIM)
target_sources(bq_documents PRIVATE ${BQ_ENCODING_TABLES})
