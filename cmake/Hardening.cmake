# The hardening of Debian's own packages (dpkg-buildflags with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all), in every build that users run or
# that makes the package: checked buffer functions, stack protection, and
# relocations resolved and made read-only at load (-z relro -z now). GCC
# makes position-independent executables on Debian already.
#
# Off by default in the sanitizer and fuzz trees: _FORTIFY_SOURCE replaces
# the buffer functions that the address sanitizer intercepts, so that its
# reports would miss what the checked copies catch first, or clash with them.
include(CheckCXXCompilerFlag)

if(VELDORAN_SANITIZE OR VELDORAN_TSAN OR VELDORAN_FUZZ)
  set(veldoran_harden_default OFF)
else()
  set(veldoran_harden_default ON)
endif()
option(VELDORAN_HARDEN "Build with Debian's hardening flags (fortified functions, stack protector, -z relro -z now)"
       ${veldoran_harden_default})

if(VELDORAN_HARDEN)
  # _FORTIFY_SOURCE needs the optimizer; a Debug build (-O0) would warn at
  # every source and gain nothing.
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "veldoran_has${flag}" known)
    check_cxx_compiler_flag(${flag} ${known})
    if(${known})
      add_compile_options(${flag})
    endif()
  endforeach()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
