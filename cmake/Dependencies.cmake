# Libraries come from Debian packages (scripts/setup installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(LIBGIT2 REQUIRED IMPORTED_TARGET libgit2)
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
