# Debian packages: `cpack -G DEB` in a configured build directory makes three
# packages under /usr, whatever prefix the build was configured with, split as
# Debian splits a library:
#   fftmul             the program and its man page
#   libfftmul-fft0     the shared library (package named after its SONAME), in
#                      /usr/lib/<multiarch triplet>
#   libfftmul-fft-dev  headers, static library, link name, CMake package and
#                      pkg-config module; depends on libfftmul-fft0 of the same
#                      version
# Each carries /usr/share/doc/<package>/copyright (the licence) and
# changelog.Debian.gz, and the binaries are stripped; lintian finds no errors
# in them. The library's packages provide the names they had up to 0.2
# (libfftengine0, libfftengine-dev), whose files they carry as links.
#
# cpack refuses to make them without file, dpkg-shlibdeps and dpkg
# (cmake/debian/DebianTools.cmake); configured with FFTMUL_PACKAGE, the build
# checks for them at once.
include(${CMAKE_CURRENT_LIST_DIR}/debian/DebianTools.cmake)
if(FFTMUL_PACKAGE)
  fftmul_require_debian_tools("FFTMUL_PACKAGE (the Debian packages of cpack -G DEB)")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/CPackProjectConfig.cmake.in
               ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)

set(FFTMUL_PACKAGE_MAINTAINER "fftmul maintainers <fftmul@example.org>"
    CACHE STRING "Maintainer field of the Debian packages")
set(FFTMUL_DEB_SOURCE fftmul)
# Debian revision 1 of the project's version.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(FFTMUL_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(FFTMUL_DEB_LIBRARY lib${FFTMUL_LIBRARY_NAME}${PROJECT_VERSION_MAJOR})
set(FFTMUL_DEB_DEV lib${FFTMUL_LIBRARY_NAME}-dev)
set(FFTMUL_DEB_OLD_LIBRARY libfftengine${PROJECT_VERSION_MAJOR})
set(FFTMUL_DEB_OLD_DEV libfftengine-dev)

# The copyright file in Debian's machine-readable format, its licence text
# taken from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${license_text}")
set(license_holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*All rights reserved\\.\n\n" "" license_terms "${license_text}")
string(REGEX REPLACE "\n+$" "" license_terms "${license_terms}")
string(REPLACE "\n\n" "\n.\n" license_terms "${license_terms}")
string(REPLACE "\n" "\n " license_terms " ${license_terms}")
set(FFTMUL_DEB_DIR ${PROJECT_BINARY_DIR}/debian)
file(WRITE ${FFTMUL_DEB_DIR}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: fftmul\n"
     "\n"
     "Files: *\n"
     "Copyright: ${license_holder}\n"
     "License: BSD-3-Clause\n"
     "${license_terms}\n")
# The changelog says what each version added: its newest entry must be this
# version's.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^${FFTMUL_DEB_SOURCE} \\(${FFTMUL_DEB_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog.in has no entry for ${FFTMUL_DEB_VERSION} at its top "
                      "(it begins: ${changelog_head}); add one that says what ${PROJECT_VERSION} adds")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${FFTMUL_DEB_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${FFTMUL_DEB_DIR}/changelog.Debian.gz
                   COMMAND gzip -9n -c ${FFTMUL_DEB_DIR}/changelog > ${FFTMUL_DEB_DIR}/changelog.Debian.gz
                   DEPENDS ${FFTMUL_DEB_DIR}/changelog VERBATIM)
add_custom_target(fftmul_deb_changelog ALL DEPENDS ${FFTMUL_DEB_DIR}/changelog.Debian.gz)

# The copyright and changelog of each package, installed only into the
# packages (EXCLUDE_FROM_ALL: a plain install gets share/doc/fftmul/LICENSE).
foreach(pair "program;fftmul" "library;${FFTMUL_DEB_LIBRARY}" "development;${FFTMUL_DEB_DEV}")
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${FFTMUL_DEB_DIR}/copyright ${FFTMUL_DEB_DIR}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_PACKAGE_NAME fftmul)
set(CPACK_PACKAGE_VENDOR "fftmul")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's synopsis is the first line of its component's description.
# CPack puts the project-wide summary in front of that unless the summary is
# its own default value, so it is set to that value.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "${FFTMUL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FFTMUL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE ${FFTMUL_DEB_SOURCE})

# One package for each component; the licence alone is not packaged.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program library development)
set(CPACK_COMPONENTS_GROUPING IGNORE)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME fftmul)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION math)
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION
    "exact products of integers of any length by fast convolution\n"
    "fftmul prints the exact product of two decimal integers of any length,\n"
    "computed by fast convolution and verified before it is printed.")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${FFTMUL_DEB_LIBRARY})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# The dynamic linker's cache is refreshed through dpkg's ldconfig trigger.
file(WRITE ${FFTMUL_DEB_DIR}/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${FFTMUL_DEB_DIR}/triggers)
# The package of 0.2's name held /usr/lib/libfftengine.so.0, beside which this
# one can be installed; it stands in for it in dependencies.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_PROVIDES "${FFTMUL_DEB_OLD_LIBRARY} (= ${FFTMUL_DEB_VERSION})")
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION
    "In-place split-radix FFT for power-of-two lengths (shared library)\n"
    "The transform engine of fftmul: an in-place, allocation-free, table-free\n"
    "split-radix complex FFT for every power-of-two length, and real-input\n"
    "transforms on top of it, with results defined to the last bit.\n"
    ".\n"
    "This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${FFTMUL_DEB_DEV})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${FFTMUL_DEB_LIBRARY} (= ${FFTMUL_DEB_VERSION})")
# The development package of 0.2's name has the same headers: this one takes
# its place.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_PROVIDES "${FFTMUL_DEB_OLD_DEV} (= ${FFTMUL_DEB_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_CONFLICTS "${FFTMUL_DEB_OLD_DEV}")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_REPLACES "${FFTMUL_DEB_OLD_DEV}")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "In-place split-radix FFT for power-of-two lengths (development files)\n"
    "The transform engine of fftmul: an in-place, allocation-free, table-free\n"
    "split-radix complex FFT for every power-of-two length, and real-input\n"
    "transforms on top of it, with results defined to the last bit.\n"
    ".\n"
    "This package holds the C and C++ headers, the static library, the CMake\n"
    "package (find_package(fftmul-fft): fftmul-fft::fftmul-fft,\n"
    "fftmul-fft::fftmul-fft-static) and the pkg-config module (fftmul-fft).")
foreach(component PROGRAM LIBRARY DEVELOPMENT)
  string(REPLACE ";" "" CPACK_COMPONENT_${component}_DESCRIPTION
                 "${CPACK_COMPONENT_${component}_DESCRIPTION}")
endforeach()

# Run-time dependencies from dpkg-shlibdeps, a shlibs file for the library, and
# stripped binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_STRIP_FILES ON)

# Everything under /usr, whatever the build's own install prefix.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/build-[^/]*/")
include(CPack)
