# The bridge's command and service tables and its contract, written from
# src/bridge/commands.schema.json; the same run fails when the page's
# generated clients (web/src/backend/) are not what the schema gives.
find_program(BQ_NODE node REQUIRED)
set(BQ_BRIDGE_SCHEMA ${CMAKE_CURRENT_SOURCE_DIR}/src/bridge/commands.schema.json)
set(BQ_BRIDGE_GENERATOR ${CMAKE_CURRENT_SOURCE_DIR}/tools/gen_bridge.cjs)
file(GLOB BQ_BRIDGE_CLIENTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/../web/src/backend/*.ts)
set(BQ_BRIDGE_TABLES
  ${BQ_GENERATED_DIR}/bridge_command_rows.inc
  ${BQ_GENERATED_DIR}/shell_service_rows.inc
  ${BQ_GENERATED_DIR}/bridge_service_grants.inc
  ${BQ_GENERATED_DIR}/bridge_raw_body_rows.inc
  ${BQ_GENERATED_DIR}/bridge_contract_text.inc
  ${BQ_GENERATED_DIR}/bridge_records.h
  ${BQ_GENERATED_DIR}/bridge_writers.h
  ${BQ_GENERATED_DIR}/bridge_arg_reader_rows.inc
  ${BQ_GENERATED_DIR}/shell_service_args.h
  ${BQ_GENERATED_DIR}/bridge_writer_rows.inc)
foreach(area documents large workspace tools remote updates themes shell)
  list(APPEND BQ_BRIDGE_TABLES ${BQ_GENERATED_DIR}/bridge_args_${area}.h)
endforeach()
set(BQ_BRIDGE_STAMP ${BQ_GENERATED_DIR}/bridge_tables.stamp)
add_custom_command(OUTPUT ${BQ_BRIDGE_STAMP}
  COMMAND ${BQ_NODE} ${BQ_BRIDGE_GENERATOR} --cpp ${BQ_GENERATED_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${BQ_BRIDGE_STAMP}
  BYPRODUCTS ${BQ_BRIDGE_TABLES}
  DEPENDS ${BQ_BRIDGE_GENERATOR} ${BQ_BRIDGE_SCHEMA} ${BQ_BRIDGE_CLIENTS}
  COMMENT "Generating the bridge tables and checking the page's clients"
  VERBATIM)
add_custom_target(bq_bridge_tables DEPENDS ${BQ_BRIDGE_STAMP})
add_dependencies(bq_bridge bq_bridge_tables)
