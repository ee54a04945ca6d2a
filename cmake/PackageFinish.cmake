# Runs in CPack after the files are staged: compresses the manual pages and
# adds the Debian changelog.
file(GLOB_RECURSE staged_pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.1")
list(FILTER staged_pages INCLUDE REGEX "/share/man/man1/[^/]+\\.1$")
if(NOT staged_pages)
  message(FATAL_ERROR "no manual pages staged in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
list(GET staged_pages 0 first_page)
cmake_path(GET first_page PARENT_PATH man1)
cmake_path(GET man1 PARENT_PATH man)
cmake_path(GET man PARENT_PATH share)

string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(changelog "${share}/doc/plix/changelog")
file(WRITE "${changelog}" "${CPACK_PLIX_CHANGELOG_ENTRY}

  * Release ${CPACK_PACKAGE_VERSION}.

 -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}
")
# -n keeps names and times out of the archives, so equal input gives equal packages.
execute_process(COMMAND gzip -9nf ${staged_pages} "${changelog}" RESULT_VARIABLE gzip_result)
if(NOT gzip_result EQUAL 0)
  message(FATAL_ERROR "gzip failed: ${gzip_result}")
endif()
