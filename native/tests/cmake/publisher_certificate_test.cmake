# The publisher certificate as a build input: what the header embeds, and the
# files the configure step refuses. Run: cmake -DWORK=<folder> -P <this file>
set(generator ${CMAKE_CURRENT_LIST_DIR}/../../cmake/publisher_certificate.cmake)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(certificate "-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIU\n-----END CERTIFICATE-----\n")

# Writes the header for `pem`; `outcome` is the header's text or "refused: <message>".
function(generate pem outcome)
  execute_process(COMMAND ${CMAKE_COMMAND} "-DPEM=${pem}" "-DHEADER=${WORK}/out.h" -P ${generator}
    RESULT_VARIABLE status ERROR_VARIABLE error OUTPUT_QUIET)
  if(status EQUAL 0)
    file(READ "${WORK}/out.h" text)
    set(${outcome} "${text}" PARENT_SCOPE)
  else()
    # The message as one line: CMake wraps it.
    string(REGEX REPLACE "[ \n]+" " " error "${error}")
    set(${outcome} "refused: ${error}" PARENT_SCOPE)
  endif()
  file(REMOVE "${WORK}/out.h")
endfunction()

function(expect what outcome pattern)
  if(NOT outcome MATCHES "${pattern}")
    message(SEND_ERROR "${what}: expected ${pattern}, got:\n${outcome}")
  endif()
endfunction()

generate("" none)
expect("no certificate" "${none}" "built_in_publisher_certificate = R\"pem\\(\\)pem\";")

file(WRITE "${WORK}/publisher.pem" "${certificate}")
generate("${WORK}/publisher.pem" embedded)
string(FIND "${embedded}" "R\"pem(${certificate})pem\"" at)
if(at LESS 0)
  message(SEND_ERROR "the certificate is not embedded byte for byte:\n${embedded}")
endif()

file(WRITE "${WORK}/with-key.pem" "${certificate}-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY-----\n")
generate("${WORK}/with-key.pem" with_key)
expect("a file with a key" "${with_key}" "^refused: .*holds a private key")

file(WRITE "${WORK}/key.pem" "-----BEGIN RSA PRIVATE KEY-----\nMIIE\n-----END RSA PRIVATE KEY-----\n")
generate("${WORK}/key.pem" key)
expect("a key alone" "${key}" "^refused: .*holds a private key")

file(WRITE "${WORK}/text.pem" "not a certificate\n")
generate("${WORK}/text.pem" text)
expect("no certificate in the file" "${text}" "^refused: .*holds no PEM certificate")

generate("${WORK}/missing.pem" missing)
expect("a missing file" "${missing}" "^refused: .*is not a file")

file(WRITE "${WORK}/closing.pem" "${certificate})pem\"\n")
generate("${WORK}/closing.pem" closing)
expect("text that would end the literal" "${closing}" "^refused: .*cannot be embedded")
file(REMOVE_RECURSE "${WORK}")
