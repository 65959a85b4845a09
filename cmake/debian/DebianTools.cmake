# What `cpack -G DEB` needs besides CMake, checked when the build is configured
# with FFTMUL_PACKAGE and again by cpack itself before it makes a Debian
# package (CPackProjectConfig.cmake.in):
#   file            CPack asks it which installed files are binaries; without
#                   it CPack stops half way with "file utility is not available"
#   dpkg-shlibdeps  writes each package's Depends (libc6, libstdc++6, ...) from
#                   what its binaries link; without it CPack makes packages
#                   with no Depends at all, which install anywhere and then
#                   fail to run
#   dpkg            gives the package architecture; without it CPack labels
#                   the packages i386
# fftmul_require_debian_tools(WHAT) stops with one message that names every
# missing program and the Debian packages that bring them.
function(fftmul_require_debian_tools what)
  set(missing_programs "")
  set(missing_packages "")
  foreach(pair "file;file" "dpkg-shlibdeps;dpkg-dev" "dpkg;dpkg")
    list(GET pair 0 program)
    list(GET pair 1 package)
    string(MAKE_C_IDENTIFIER "fftmul_deb_tool_${program}" variable)
    find_program(${variable} ${program} NO_CACHE)
    if(NOT ${variable})
      list(APPEND missing_programs "${program}")
      list(APPEND missing_packages "${package}")
    endif()
  endforeach()
  if(missing_programs)
    list(REMOVE_DUPLICATES missing_packages)
    list(JOIN missing_programs ", " programs)
    list(JOIN missing_packages " " packages)
    message(FATAL_ERROR "${what} needs ${programs}, not found on this machine: "
                        "apt-get install ${packages}. Without file cpack stops half way, "
                        "and without dpkg-shlibdeps the packages would have no Depends.")
  endif()
endfunction()
