# Writes the header that embeds the publisher certificate: the PEM text of
# the certificate that release signatures must chain to, or an empty text for
# a build without one (such a build checks for updates but installs none).
# Refused: a file that is missing, holds no certificate, or holds a private key.
function(bq_write_publisher_certificate pem header)
  set(text "")
  if(NOT pem STREQUAL "")
    if(NOT EXISTS "${pem}" OR IS_DIRECTORY "${pem}")
      message(FATAL_ERROR "BQ_PUBLISHER_CERTIFICATE: ${pem} is not a file")
    endif()
    file(READ "${pem}" text)
    if(text MATCHES "PRIVATE KEY")
      message(FATAL_ERROR "BQ_PUBLISHER_CERTIFICATE: ${pem} holds a private key; give the certificate alone")
    endif()
    if(NOT text MATCHES "-----BEGIN CERTIFICATE-----[^-]+-----END CERTIFICATE-----")
      message(FATAL_ERROR "BQ_PUBLISHER_CERTIFICATE: ${pem} holds no PEM certificate")
    endif()
    if(text MATCHES "\\)pem\"")
      message(FATAL_ERROR "BQ_PUBLISHER_CERTIFICATE: ${pem} holds text that cannot be embedded")
    endif()
  endif()
  set(BQ_CERTIFICATE_TEXT "${text}")
  file(CONFIGURE OUTPUT "${header}" @ONLY CONTENT [=[
// Generated from BQ_PUBLISHER_CERTIFICATE when the build was configured.
#pragma once

#include <string_view>

namespace bq::app {

inline constexpr std::string_view built_in_publisher_certificate = R"pem(@BQ_CERTIFICATE_TEXT@)pem";

}  // namespace bq::app
]=])
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  bq_write_publisher_certificate("${PEM}" "${HEADER}")
endif()
