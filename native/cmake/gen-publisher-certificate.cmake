# The publisher certificate is a build input: -DBQ_PUBLISHER_CERTIFICATE=<PEM file>.
set(BQ_PUBLISHER_CERTIFICATE "" CACHE FILEPATH
  "The publisher certificate (PEM) that release signatures must chain to; without one the build installs no updates")
include(${CMAKE_CURRENT_LIST_DIR}/publisher_certificate.cmake)
bq_write_publisher_certificate("${BQ_PUBLISHER_CERTIFICATE}" "${BQ_GENERATED_DIR}/publisher_certificate.h")
if(NOT BQ_PUBLISHER_CERTIFICATE STREQUAL "")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${BQ_PUBLISHER_CERTIFICATE}")
endif()
