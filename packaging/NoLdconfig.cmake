# Run by cpack after it made the packages (CPACK_POST_BUILD_SCRIPTS): takes out
# of each the maintainer scripts that cpack wrote only to call ldconfig, which
# it does for any shared library under /usr/lib. The package's libraries lie
# in /usr/lib/veldoran and are found through their RUNPATH, never through
# ldconfig's cache, so those calls do nothing (and lintian rejects them).
#
# A script that holds anything but cpack's ldconfig call is kept, and the
# package is then not made: someone gave the package a script of its own.

find_program(dpkg_deb dpkg-deb REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND ${dpkg_deb} --raw-extract "${package}" "${tree}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-deb could not unpack ${package}")
  endif()
  foreach(script postinst postrm)
    set(path "${tree}/DEBIAN/${script}")
    if(NOT EXISTS "${path}")
      continue()
    endif()
    file(STRINGS "${path}" lines)
    # cpack's script, line by line: #!/bin/sh, set -e, if [ "$1" = ... ]; then,
    # ldconfig, fi (and blank lines).
    list(FILTER lines EXCLUDE
         REGEX "^(#!/bin/sh|set -e|if \\[ \"\\$1\" = \"[a-z]+\" \\]; then|[ \t]*ldconfig|fi|[ \t]*)$")
    if(lines)
      message(FATAL_ERROR "${package}: ${script} does more than call ldconfig: ${lines}")
    endif()
    file(REMOVE "${path}")
  endforeach()
  execute_process(COMMAND ${dpkg_deb} --root-owner-group -Zxz --build "${tree}" "${package}"
                  OUTPUT_QUIET RESULT_VARIABLE failed)
  file(REMOVE_RECURSE "${tree}")
  if(failed)
    message(FATAL_ERROR "dpkg-deb could not make ${package} again")
  endif()
endforeach()
