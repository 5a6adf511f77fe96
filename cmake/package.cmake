# Documentation for every install, and the Debian package: `cpack -G DEB` in the build
# folder, or scripts/build-package for a hardened build checked by lintian.
set(FERRULE_MAINTAINER "Ferrule for Linux developers <ferrule@example.org>"
    CACHE STRING "The package's maintainer, as \"Name <address>\"")

# A release says what it brings.
file(STRINGS ${PROJECT_SOURCE_DIR}/NEWS news_entry REGEX "^[0-9]+\\.[0-9]+\\.[0-9]+ " LIMIT_COUNT 1)
if(NOT news_entry MATCHES "^${PROJECT_VERSION} \\(${FERRULE_RELEASE_DATE}\\)$")
  message(FATAL_ERROR "NEWS begins with \"${news_entry}\", not this release: "
                      "${PROJECT_VERSION} (${FERRULE_RELEASE_DATE})")
endif()

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/NEWS
              ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian changelog's first entry is this release, dated as Debian's tools date it.
execute_process(COMMAND date -u -R -d "${FERRULE_RELEASE_DATE} 12:00:00"
                OUTPUT_VARIABLE FERRULE_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE date_status)
if(NOT date_status EQUAL 0)
  message(FATAL_ERROR "Cannot read the release date ${FERRULE_RELEASE_DATE}")
endif()
set(FERRULE_PACKAGE_REVISION 1)
configure_file(cmake/debian/changelog.in debian/changelog.Debian @ONLY)
add_custom_command(
  OUTPUT debian/changelog.Debian.gz
  COMMAND gzip -9 -n -c changelog.Debian > changelog.Debian.gz
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/debian
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.Debian)
add_custom_target(debian_changelog ALL DEPENDS debian/changelog.Debian.gz)
# Only the package carries these, not a plain `cmake --install`.
install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES cmake/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ferrule COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ferrule)
set(CPACK_PACKAGE_VENDOR "Ferrule for Linux developers")
set(CPACK_PACKAGE_CONTACT "${FERRULE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "directory size report and help viewer for the terminal")
set(CPACK_PACKAGE_DESCRIPTION
    "Two full-screen text utilities of the Ferrule suite, drawn on an 80 x 25\n"
    "screen in the terminal. sizewalk walks the whole directory tree of a drive\n"
    "and pages one line per directory: the number of entries it holds, the sum\n"
    "of their sizes and its path. helpview shows the help pages of the Ferrule\n"
    "shell's function keys.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)
set(CPACK_FERRULE_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/staged.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The programs and the Debian-only files, as one package.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified debian)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_NAME ferrule)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${FERRULE_PACKAGE_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FERRULE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
