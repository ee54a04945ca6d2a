# libFuzzer builds (clang only): every library gets coverage instrumentation
# and the sanitizers; fuzz/ links its targets with the fuzzer's own main.
option(PLIX_FUZZ "Build the fuzz targets for libFuzzer (needs clang)" OFF)
if(PLIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PLIX_FUZZ needs clang; configure with CXX=clang++-16")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
  # libstdc++ 12 offers std::expected only when it sees the concepts level
  # of g++; clang 16 implements that level without announcing it.
  add_compile_options(-Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L)
endif()
