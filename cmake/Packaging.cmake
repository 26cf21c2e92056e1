# What `cmake --install` puts beside the library and its development files,
# and how `cpack -G DEB` splits the install into Debian packages, one per
# install component:
#
#   runtime  libtavrin9     the shared library (named after its SONAME,
#                           libtavrin.so.9)
#   dev      libtavrin-dev  the header, the .so link, the pkg-config file,
#                           the CMake package and the section 3 manual pages
#   tools    tavrin-tools   tavrinctl, tavrin-sim, tavrin-sim-usb, their
#                           manual pages, the udev rule and tavrinctl's bash
#                           completion
#   doc      libtavrin-doc  the HTML reference manual, README, CHANGELOG and
#                           LICENSE
#
# A component this file does not name (a later program's) still becomes a
# package of its own, tavrin-COMPONENT.

option(TAVRIN_INSTALL_UDEV_RULE
  "Install the udev rule that gives the logged-in user the box without root" ON)

# --- tools ------------------------------------------------------------------

if(TARGET tavrin-sim-usb)
  install(TARGETS tavrin-sim-usb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
endif()

# Each program's manual page, into the directory of its section; a page
# whose program this build does not make (tavrin-sim-usb without umockdev)
# stays out.
file(GLOB TAVRIN_PROGRAM_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.[1-9])
foreach(page ${TAVRIN_PROGRAM_PAGES})
  get_filename_component(program ${page} NAME_WLE)
  string(REGEX MATCH "[1-9]$" section ${page})
  if(TARGET ${program})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT tools)
  endif()
endforeach()

# The udev rule goes where udev reads rules, or under the prefix with a
# hint when that cannot be written (cmake/InstallUdevRule.cmake).
if(TAVRIN_INSTALL_UDEV_RULE)
  install(CODE "
    set(TAVRIN_UDEV_RULE \"${PROJECT_SOURCE_DIR}/udev/70-tavrin.rules\")
    set(TAVRIN_UDEV_RULES_DIR \"${TAVRIN_UDEV_DIR}/rules.d\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/InstallUdevRule.cmake\")" COMPONENT tools)
endif()

# tavrinctl's bash completion is installed by tools/CMakeLists.txt, in the
# default component (tools).

# --- doc --------------------------------------------------------------------

# The HTML manual goes there too (docs/CMakeLists.txt).
install(FILES README.md CHANGELOG.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc)

# --- Debian packages --------------------------------------------------------

set(TAVRIN_DEB_RUNTIME libtavrin${TAVRIN_ABI_VERSION})
set(TAVRIN_DEB_RELEASE 1)
set(TAVRIN_DEB_VERSION ${PROJECT_VERSION}-${TAVRIN_DEB_RELEASE})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${TAVRIN_DEB_RUNTIME})
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtavrin-dev)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME tavrin-tools)
set(CPACK_DEBIAN_DOC_PACKAGE_NAME libtavrin-doc)

# Every package carries /usr/share/doc/PACKAGE/copyright and changelog.gz,
# as Debian asks; only package builds install them (EXCLUDE_FROM_ALL), so a
# plain install does not get four copies.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE TAVRIN_LICENSE_TEXT)
string(REGEX REPLACE "\n+$" "" TAVRIN_LICENSE_TEXT "${TAVRIN_LICENSE_TEXT}")
string(REGEX REPLACE "\n\n" "\n.\n" TAVRIN_LICENSE_TEXT "${TAVRIN_LICENSE_TEXT}")
string(REGEX REPLACE "\n" "\n " TAVRIN_LICENSE_TEXT "${TAVRIN_LICENSE_TEXT}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${TAVRIN_LICENSE_TEXT}")
set(TAVRIN_COPYRIGHT_HOLDER "${CMAKE_MATCH_1}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in ${PROJECT_BINARY_DIR}/deb/copyright @ONLY)
file(ARCHIVE_CREATE OUTPUT ${PROJECT_BINARY_DIR}/deb/changelog.gz
  PATHS ${PROJECT_SOURCE_DIR}/CHANGELOG.md FORMAT raw COMPRESSION GZip)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
foreach(component runtime dev tools doc)
  string(TOUPPER ${component} upper)
  install(FILES ${PROJECT_BINARY_DIR}/deb/copyright ${PROJECT_BINARY_DIR}/deb/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_PACKAGE_NAME tavrin)
set(CPACK_PACKAGE_VENDOR "libtavrin")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(TAVRIN_PACKAGE_MAINTAINER
  "libtavrin maintainers <maintainers@users.noreply.c-seed-047320a6.example>"
  CACHE STRING "Maintainer field of the Debian packages")
set(CPACK_PACKAGE_CONTACT "${TAVRIN_PACKAGE_MAINTAINER}")
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TAVRIN_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Programs and the library go into the packages without their debugging
# information, as Debian's own packages do.
set(CPACK_STRIP_FILES ON)
# Dependencies on system libraries come from dpkg-shlibdeps, for the two
# packages that hold programs or libraries (CPack runs `file` on every file
# of a package it scans, and the others hold hundreds of pages); the library
# itself is found in the build tree, and the packages that use it name it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
# libtavrin9 declares its SONAME in a shlibs file, so that dpkg-shlibdeps
# gives programs built against it a dependency on it; CPack adds the
# ldconfig calls to its maintainer scripts.
file(WRITE ${PROJECT_BINARY_DIR}/deb/shlibs
  "libtavrin ${TAVRIN_ABI_VERSION} ${TAVRIN_DEB_RUNTIME} (>= ${TAVRIN_DEB_VERSION})\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/deb/shlibs)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "drive a Tavrin USB input-proxy box - shared library
libtavrin drives a Tavrin USB input-proxy box over its USB serial bridge:
it injects, blocks, scales, remaps and rewrites input, reports the input
and USB traffic that passes through the box, streams its log lines, plays
clips and updates its firmware, and restores the box after an unplug or a
restart.

This package holds the shared library.")

set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# The pkg-config file names libudev and libcrypto as private requirements,
# which pkg-config looks for even when linking dynamically.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "${TAVRIN_DEB_RUNTIME} (= ${TAVRIN_DEB_VERSION}), libudev-dev, libssl-dev")
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS "libtavrin-doc, pkg-config")
set(CPACK_DEBIAN_DEV_DESCRIPTION "drive a Tavrin USB input-proxy box - development files
libtavrin drives a Tavrin USB input-proxy box over its USB serial bridge.

This package holds what building against the library needs: the C header
tavrin.h, the pkg-config file (pkg-config tavrin), the CMake package
(find_package(tavrin), target tavrin::tavrin) and the reference as section 3
manual pages (man tavrin_sessions, man tavrin_device_open, ...).")

set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${TAVRIN_DEB_RUNTIME} (= ${TAVRIN_DEB_VERSION})")
set(CPACK_DEBIAN_TOOLS_PACKAGE_SUGGESTS "umockdev")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "drive a Tavrin USB input-proxy box - command-line tools
tavrinctl looks at and drives a Tavrin USB input-proxy box from the shell:
queries, injection, locks, transforms, rewrites, patches, live input and
traffic, logs, clips and firmware updates. tavrin-sim serves a simulated
box on a pseudo-terminal, and tavrin-sim-usb one on an emulated USB bridge
(under umockdev-wrapper) that can be unplugged and restarted.

The package also installs the udev rule that gives the logged-in user the
box without root.")

set(CPACK_DEBIAN_DOC_PACKAGE_SECTION doc)
set(CPACK_DEBIAN_DOC_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DOC_DESCRIPTION "drive a Tavrin USB input-proxy box - reference manual
libtavrin drives a Tavrin USB input-proxy box over its USB serial bridge.

This package holds the HTML reference manual of the C interface, grouped by
family, in /usr/${CMAKE_INSTALL_DOCDIR}/html, with the README, the changelog and
the licence.")

# `cpack --config CPackSourceConfig.cmake` (target package_source): the
# source tree as a tarball, without build trees and version control.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME tavrin-${PROJECT_VERSION})
set(CPACK_SOURCE_IGNORE_FILES "/\\.git(/|$)" "/build[^/]*/" "/__pycache__/" "\\.pyc$")

include(CPack)
