# Compiler flags shared by every target of the project.
add_library(tobrin_flags INTERFACE)
target_compile_options(tobrin_flags INTERFACE -Wall -Wextra -Wpedantic -Wshadow
                       -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
                       -Wimplicit-fallthrough)
if(TOBRIN_WERROR)
  target_compile_options(tobrin_flags INTERFACE -Werror)
endif()
target_include_directories(tobrin_flags INTERFACE ${CMAKE_SOURCE_DIR}/src
                           ${CMAKE_BINARY_DIR}/generated)

# The libFuzzer targets come from the sanitizer build: everything is
# compiled once with coverage for the fuzzer, and the unit tests run the
# same objects under the sanitizers.
if(TOBRIN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TOBRIN_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  set(TOBRIN_SANITIZE ON)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(TOBRIN_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_san})
  add_link_options(${_san})
  # Lets the thread checks of the core run in the sanitizer build too.
  add_compile_definitions(TOBRIN_SANITIZE)
endif()

# The test command's plain build: the desktop tests and the end-to-end suite
# run the adapters' thread checks, which the sanitizer build does not build.
if(TOBRIN_THREAD_CHECKS)
  add_compile_definitions(TOBRIN_FORCE_THREAD_CHECKS)
endif()

# The core is meant to carry over to macOS, whose toolchain is clang with
# libc++: this build keeps it honest on Linux. Libraries built for libstdc++
# cannot be linked into it, so GoogleTest is built from source here.
if(TOBRIN_LIBCXX)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TOBRIN_LIBCXX needs clang (CC=clang CXX=clang++)")
  endif()
  if(TOBRIN_BUILD_DESKTOP)
    message(FATAL_ERROR "TOBRIN_LIBCXX builds no desktop shell: its libraries use libstdc++")
  endif()
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-stdlib=libc++>)
  add_link_options(-stdlib=libc++)
  set(TOBRIN_GTEST_FROM_SOURCE ON)
endif()

# lld links the many test programs in a fraction of the time GNU ld takes.
option(TOBRIN_LLD "Link with lld where the compiler accepts it" ON)
if(TOBRIN_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld TOBRIN_LINKER_LLD)
  if(TOBRIN_LINKER_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
