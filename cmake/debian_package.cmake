# The licence in Debian's machine-readable copyright format, the changelog,
# and the Debian package that CPack builds from the install rules.

set(PACKAGE_MAINTAINER "hex-image-converters developers <hex-image-converters@example.org>"
    CACHE STRING "Maintainer of the Debian package and of its changelog entries: name <address>")

# copyright: the notice and the permission text both come from LICENSE, so
# the two never differ.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" copyright_line "${license_text}")
set(copyright_holders "${CMAKE_MATCH_1}")
string(FIND "${license_text}" "Permission" permission_start)
string(SUBSTRING "${license_text}" ${permission_start} -1 permission_text)
string(STRIP "${permission_text}" permission_text)
string(REPLACE "\n\n" "\n.\n" permission_text "${permission_text}")
string(REPLACE "\n" "\n " permission_text "${permission_text}")
file(WRITE ${PROJECT_BINARY_DIR}/package/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${copyright_holders}
License: Expat
 ${permission_text}
")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

# changelog.gz, compressed as Debian wants it: best compression, no name or
# time stamp in the header.
file(STRINGS packaging/changelog.in latest_entry LIMIT_COUNT 1)
if(NOT latest_entry MATCHES "^${PROJECT_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog.in has no entry for version ${PROJECT_VERSION} at its top")
endif()
configure_file(packaging/changelog.in ${PROJECT_BINARY_DIR}/package/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/package/changelog.gz
  COMMAND gzip -9nf -k ${PROJECT_BINARY_DIR}/package/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/package/changelog VERBATIM)
add_custom_target(changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/package/changelog.gz)

install(FILES ${PROJECT_BINARY_DIR}/package/copyright ${PROJECT_BINARY_DIR}/package/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The override speaks of the package, so only the package holds it: a plain
# cmake --install into a prefix leaves it out.
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ${PROJECT_NAME} COMPONENT debian_package EXCLUDE_FROM_ALL)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian_package;/")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "hex-image-converters developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert hex object files to binary images and back")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "hex-to-image reads Intel HEX, Motorola S1, Tektronix hex, TI SDSMAC tagged\nobject, straight hex and ZK40 hex files into a 64 KB binary image;\nimage-to-hex writes a binary file as Intel HEX or Motorola S1, S2 or S3\nrecords.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_CONTACT "${PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# What lintian asks of every package: stripped programs, directories 0755,
# control files with the permissions dpkg gives them.
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
