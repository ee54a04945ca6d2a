# The Debian package (scripts/package): cpack -G DEB in a build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Corvane)
set(CPACK_PACKAGE_CONTACT "Corvane engineering team <engineering@corvane.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "command-line tool of Corvane's software engineers")
set(CPACK_PACKAGE_INSTALL_DIRECTORY plix)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Depends line comes from the shared libraries the program and its
# modules link (dpkg-shlibdeps); the browser and git are only needed by some
# commands.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "git, chromium")
# CPack puts the summary above this, as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "plix bundles the shared tooling of Corvane's engineers in one entry point:
repository analysis with suggested fixes, a conventional-commit composer,
release tooling (next semantic version and Markdown changelog from the git
history), an AWS login through Azure AD single sign-on, extension dispatch
and bash/zsh completion.")

# Debian wants compressed manual pages and a changelog in the documentation
# folder; a plain cmake --install keeps the pages readable as they are.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageFinish.cmake)
set(CPACK_PLIX_CHANGELOG_ENTRY "plix (${PROJECT_VERSION}) unstable; urgency=medium")

include(CPack)
