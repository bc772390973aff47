# The script interface the shell injects into every page, embedded from the
# page's tree, where the page's lint checks it.
set(BQ_BRIDGE_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/../web/src/shell/bridgeScript.js)
set(BQ_BRIDGE_SCRIPT_TEXT ${BQ_GENERATED_DIR}/bridge_script_text.cpp)
add_custom_command(OUTPUT ${BQ_BRIDGE_SCRIPT_TEXT}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${BQ_BRIDGE_SCRIPT} -DOUTPUT=${BQ_BRIDGE_SCRIPT_TEXT}
    -DHEADER=bridge/bridge_script_text.h -DNAMESPACE=bq::bridge -DFUNCTION=bridge_script_text
    -P ${CMAKE_CURRENT_LIST_DIR}/embed_text.cmake
  DEPENDS ${BQ_BRIDGE_SCRIPT} ${CMAKE_CURRENT_LIST_DIR}/embed_text.cmake
  COMMENT "Embedding the bridge script"
  VERBATIM)
target_sources(bq_bridge PRIVATE ${BQ_BRIDGE_SCRIPT_TEXT})
