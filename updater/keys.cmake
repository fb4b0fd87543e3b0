# The keys of the updater, included by the top level so that every folder
# knows them:
#   QUORSA_UPDATE_PUBLIC_KEY   the release key the shipped updater trusts; none
#                              by default, and then the updater installs nothing
#                              and the client offers no self-update
#   QUORSA_SELF_UPDATE         1 when the shipped updater trusts a release key
#   QUORSA_TEST_KEY_DIR        where the build makes the tests' own key pair
#   QUORSA_PUBLISHED_TEST_KEY  the private key once published with the sources,
#                              read back from the history for the tests that show
#                              it is refused; empty when the history lacks it
set(QUORSA_UPDATE_PUBLIC_KEY "" CACHE FILEPATH
    "PEM Ed25519 public key of the releases the updater installs; empty: it installs none")
# Build folders made before the test key left the sources have it cached.
if(QUORSA_UPDATE_PUBLIC_KEY STREQUAL "${PROJECT_SOURCE_DIR}/updater/keys/test-public-key.pem")
    set_property(CACHE QUORSA_UPDATE_PUBLIC_KEY PROPERTY VALUE "")
endif()

if(QUORSA_UPDATE_PUBLIC_KEY OR QUORSA_TESTS)
    find_program(OPENSSL_PROGRAM openssl REQUIRED)
endif()

# Refused in every build not marked as a test build (updater/trusted_key.h).
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/trusted_key.h" published_line REGEX "^    \"[0-9a-f]+\";$")
string(REGEX MATCH "[0-9a-f]+" QUORSA_PUBLISHED_TEST_KEY_FINGERPRINT "${published_line}")

set(QUORSA_SELF_UPDATE 0)
if(QUORSA_UPDATE_PUBLIC_KEY)
    set(key_der "${PROJECT_BINARY_DIR}/release-key.der")
    execute_process(COMMAND "${OPENSSL_PROGRAM}" pkey -pubin -in "${QUORSA_UPDATE_PUBLIC_KEY}"
                            -outform DER -out "${key_der}"
                    RESULT_VARIABLE der_result ERROR_QUIET)
    execute_process(COMMAND "${OPENSSL_PROGRAM}" pkey -pubin -in "${QUORSA_UPDATE_PUBLIC_KEY}"
                            -noout -text
                    OUTPUT_VARIABLE key_text ERROR_QUIET)
    if(NOT der_result EQUAL 0 OR NOT key_text MATCHES "ED25519")
        message(FATAL_ERROR "${QUORSA_UPDATE_PUBLIC_KEY} is not a PEM Ed25519 public key")
    endif()
    file(SHA256 "${key_der}" key_fingerprint)
    file(REMOVE "${key_der}")
    if(key_fingerprint STREQUAL QUORSA_PUBLISHED_TEST_KEY_FINGERPRINT)
        message(FATAL_ERROR "${QUORSA_UPDATE_PUBLIC_KEY} is the published test key: anyone can "
                            "sign with it, so no release may trust it")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QUORSA_UPDATE_PUBLIC_KEY}")
    set(QUORSA_SELF_UPDATE 1)
endif()

set(QUORSA_TEST_KEY_DIR "${PROJECT_BINARY_DIR}/test-keys")
set(QUORSA_PUBLISHED_TEST_KEY "")
if(QUORSA_TESTS)
    set(published_commit 298b80f1f98c4ca91b36db031844f792dbab0311)
    set(published_path "${QUORSA_TEST_KEY_DIR}/published-test-private-key.pem")
    file(MAKE_DIRECTORY "${QUORSA_TEST_KEY_DIR}")
    execute_process(COMMAND git -C "${PROJECT_SOURCE_DIR}" show
                            "${published_commit}:updater/keys/test-private-key.pem"
                    OUTPUT_FILE "${published_path}" RESULT_VARIABLE published_result ERROR_QUIET)
    if(published_result EQUAL 0)
        set(QUORSA_PUBLISHED_TEST_KEY "${published_path}")
    else()
        file(REMOVE "${published_path}")
        message(STATUS "The published test key is not in this checkout's history: "
                       "the tests that show it is refused are skipped")
    endif()
endif()
