# The test root and the certificates of the local TLS services of the tests and benchmarks,
# made once per build folder in test-tls/: root.pem (the root the test builds add), server.pem
# and server.key (127.0.0.1 and localhost, signed by that root), stranger.pem and stranger.key
# (127.0.0.1, signed by no root). Never part of the program or its package.
set(QUILLBOX_TEST_TLS_DIR ${CMAKE_BINARY_DIR}/test-tls)
find_program(OPENSSL_COMMAND openssl REQUIRED)

function(quillbox_tls_step)
  execute_process(COMMAND ${OPENSSL_COMMAND} ${ARGN} WORKING_DIRECTORY ${QUILLBOX_TEST_TLS_DIR}
                  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE why)
  if(failed)
    message(FATAL_ERROR "test certificates: openssl ${ARGN}: ${why}")
  endif()
endfunction()

if(NOT EXISTS ${QUILLBOX_TEST_TLS_DIR}/stranger.pem)
  file(MAKE_DIRECTORY ${QUILLBOX_TEST_TLS_DIR})
  file(WRITE ${QUILLBOX_TEST_TLS_DIR}/server.ext
       "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=critical,CA:FALSE\n"
       "extendedKeyUsage=serverAuth\n")
  quillbox_tls_step(req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Quillbox test root"
                    -addext "basicConstraints=critical,CA:TRUE"
                    -addext "keyUsage=critical,keyCertSign,cRLSign"
                    -keyout root.key -out root.pem)
  quillbox_tls_step(req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout server.key
                    -out server.csr)
  quillbox_tls_step(x509 -req -in server.csr -CA root.pem -CAkey root.key -CAcreateserial
                    -days 3650 -extfile server.ext -out server.pem)
  quillbox_tls_step(req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=127.0.0.1"
                    -addext "subjectAltName=IP:127.0.0.1,DNS:localhost"
                    -keyout stranger.key -out stranger.pem)
endif()
