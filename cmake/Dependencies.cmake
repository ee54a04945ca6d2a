# Libraries come from Debian packages (scripts/setup installs them), libgit2
# from Debian's source.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
# libgit2 is the static library scripts/setup-libgit2 builds from Debian's
# source without network transports: Debian's shared one starts OpenSSL and
# parses every CA certificate on initialisation, and loads a dozen libraries.
set(PLIX_LIBGIT2_PREFIX "${PROJECT_SOURCE_DIR}/build-tools/libgit2" CACHE PATH "Where scripts/setup-libgit2 installed libgit2")
find_library(LIBGIT2_STATIC_LIBRARY NAMES libgit2.a PATHS "${PLIX_LIBGIT2_PREFIX}/lib" NO_DEFAULT_PATH)
if(NOT LIBGIT2_STATIC_LIBRARY)
  message(FATAL_ERROR "libgit2 is not in ${PLIX_LIBGIT2_PREFIX}: run scripts/setup first")
endif()
# The HTTP parser libgit2 links is linked statically into the release module
# too: one shared library less to map, relocate and fault in on every release
# command, for code plix never runs (it never fetches). zlib stays a shared
# library: it inflates every object a repository holds, and its security
# fixes must reach plix without a rebuild.
find_library(HTTP_PARSER_STATIC_LIBRARY NAMES libhttp_parser.a REQUIRED)
find_package(ZLIB REQUIRED)
add_library(plix::libgit2 STATIC IMPORTED)
set_target_properties(plix::libgit2 PROPERTIES
  IMPORTED_LOCATION "${LIBGIT2_STATIC_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${PLIX_LIBGIT2_PREFIX}/include"
  INTERFACE_LINK_LIBRARIES "${HTTP_PARSER_STATIC_LIBRARY};ZLIB::ZLIB;Threads::Threads;rt")
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl)
find_package(yaml-cpp REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(pugixml REQUIRED)
find_package(fmt REQUIRED)
# The static yaml-cpp, so that linking it adds no shared library to load at
# start-up; tests and fuzz targets link the same copy.
find_library(YAML_CPP_STATIC_LIBRARY NAMES libyaml-cpp.a REQUIRED)
add_library(plix::yaml-cpp-static STATIC IMPORTED)
set_target_properties(plix::yaml-cpp-static PROPERTIES IMPORTED_LOCATION ${YAML_CPP_STATIC_LIBRARY})
