# Run by `cmake --install` (and by cpack's staging install), once for each
# unit: makes the user unit for the prefix the installation goes to and puts
# it where the user's systemd reads units for that prefix. Set by packaging/CMakeLists.txt first:
# veldoran_unit_template, veldoran_unit_made, veldoran_bindir,
# veldoran_datadir and veldoran_unit_dir (the cache's choice; empty: the rule).
#
# systemd's user manager reads /usr/lib/systemd/user and
# /usr/local/lib/systemd/user, $XDG_DATA_HOME/systemd/user (by default
# ~/.local/share/systemd/user) and DIR/systemd/user for each DIR of
# $XDG_DATA_DIRS, never PREFIX/lib/systemd/user of another prefix. So:
#   /usr, /usr/local                lib/systemd/user (the package's place)
#   the home's data folder's prefix share/systemd/user (~/.local)
#   any other prefix                share/systemd/user, and a line saying how
#                                   to link the unit for systemd to find it

cmake_path(SET prefix NORMALIZE "${CMAKE_INSTALL_PREFIX}/")
set(CMAKE_INSTALL_FULL_BINDIR "${CMAKE_INSTALL_PREFIX}/${veldoran_bindir}")
set(CMAKE_INSTALL_FULL_DATADIR "${CMAKE_INSTALL_PREFIX}/${veldoran_datadir}")

if(NOT "$ENV{XDG_DATA_HOME}" STREQUAL "")
  set(home_data "$ENV{XDG_DATA_HOME}")
else()
  set(home_data "$ENV{HOME}/.local/share")
endif()
cmake_path(SET home_data NORMALIZE "${home_data}/")
cmake_path(SET prefix_data NORMALIZE "${CMAKE_INSTALL_FULL_DATADIR}/")

set(link_hint FALSE)
if(NOT veldoran_unit_dir STREQUAL "")
  cmake_path(ABSOLUTE_PATH veldoran_unit_dir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" OUTPUT_VARIABLE unit_dir)
elseif(prefix STREQUAL "/usr/" OR prefix STREQUAL "/usr/local/")
  set(unit_dir "${CMAKE_INSTALL_PREFIX}/lib/systemd/user")
else()
  set(unit_dir "${CMAKE_INSTALL_FULL_DATADIR}/systemd/user")
  if(NOT prefix_data STREQUAL home_data)
    set(link_hint TRUE)
  endif()
endif()

configure_file("${veldoran_unit_template}" "${veldoran_unit_made}" @ONLY)
get_filename_component(unit_file "${veldoran_unit_made}" NAME)
get_filename_component(unit_name "${veldoran_unit_made}" NAME_WE)
file(INSTALL "${veldoran_unit_made}" DESTINATION "${unit_dir}")

if(link_hint)
  # An installation made with DESTDIR is linked where it will lie, without it.
  message(NOTICE
    "The user unit is in ${unit_dir}, which systemd reads only when "
    "${CMAKE_INSTALL_FULL_DATADIR} is in its XDG_DATA_DIRS. To record from the session's start:\n"
    "    systemctl --user link ${unit_dir}/${unit_file}\n"
    "    systemctl --user enable --now ${unit_name}")
endif()
