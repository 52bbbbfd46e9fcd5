# Where an installation puts things (GNUInstallDirs under the prefix), and the
# paths from the programs' folder to their libraries and data, which the
# programs use to find them wherever the prefix is.
include(GNUInstallDirs)

# The project's shared libraries and the capture control are the program's
# own, not libraries for others to link: they go in a folder of their own.
set(VELDORAN_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/veldoran)
set(VELDORAN_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/veldoran)

# Relative, so that an installation moved whole, or installed with another
# --prefix, still holds together. Made from the full forms, which are right
# for relative and absolute GNUInstallDirs settings alike.
file(RELATIVE_PATH VELDORAN_LIBDIR_FROM_BINDIR
    ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/veldoran)
file(RELATIVE_PATH VELDORAN_DATADIR_FROM_BINDIR
    ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/veldoran)
