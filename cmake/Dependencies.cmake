find_package(Threads REQUIRED)
find_package(Boost 1.81 REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SIMDJSON REQUIRED IMPORTED_TARGET simdjson)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(SECP256K1 REQUIRED IMPORTED_TARGET libsecp256k1)
# Internationalised domain names in URLs (their ASCII form).
pkg_check_modules(LIBIDN2 REQUIRED IMPORTED_TARGET libidn2)

# The web-PKI roots every TLS connection is checked against: the Mozilla set
# as Debian ships it, compiled into the library so that the machine's own
# trust store is never consulted at run time.
set(VORN_CA_BUNDLE "/etc/ssl/certs/ca-certificates.crt" CACHE FILEPATH "PEM bundle of root certificates embedded into the library")
if(NOT EXISTS "${VORN_CA_BUNDLE}")
  message(FATAL_ERROR "root certificate bundle not found: ${VORN_CA_BUNDLE}")
endif()
