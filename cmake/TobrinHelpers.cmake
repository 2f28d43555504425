# add_subdirectory() for every child folder of DIR that has a CMakeLists.txt,
# so a new module needs no edit of its parent.
function(tobrin_add_child_directories dir)
  file(GLOB _children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT _children)
  foreach(_child IN LISTS _children)
    if(IS_DIRECTORY ${_child} AND EXISTS ${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endfunction()

# tobrin_unit_test(NAME SOURCES a.cc b.cc LIBS x y [LABELS l ...] [LOCKS r ...])
# One GoogleTest executable whose cases CTest lists one by one. The label
# "unit" (always added) marks tests that need no desktop session and run in
# the sanitizer build; add "desktop" for tests that need X11 or D-Bus. LOCKS:
# resources (a well-known bus name) tests must not share at the same time.
# The target `unit_tests` builds the "unit" programs alone: the sanitizer
# build runs nothing else, so it builds nothing else.
if(NOT TARGET unit_tests)
  add_custom_target(unit_tests)
endif()
function(tobrin_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;LOCKS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE tobrin_flags GTest::gtest GTest::gmock GTest::gtest_main
                        ${T_LIBS})
  tobrin_test_program(${name})
  set(_labels ${T_LABELS})
  if(NOT "desktop" IN_LIST _labels)
    list(APPEND _labels unit)
    add_dependencies(unit_tests ${name})
  endif()
  set(_properties LABELS "${_labels}")
  if(T_LOCKS)
    list(APPEND _properties RESOURCE_LOCK "${T_LOCKS}")
  endif()
  gtest_discover_tests(${name} PROPERTIES ${_properties} DISCOVERY_TIMEOUT 60)
endfunction()

# tobrin_test_program(TARGET): what every test program compiles with. Line
# tables are enough for a test's backtraces, and full debug information of
# the GoogleTest and JSON templates is a fifth of a test file's compile time.
function(tobrin_test_program target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
endfunction()
