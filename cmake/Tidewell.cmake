# Shared build settings for every Tidewell target.

set(TW_WARNINGS -Wall -Wextra)
if(TW_WERROR)
  list(APPEND TW_WARNINGS -Werror)
endif()

# The fuzz build puts sanitizers and coverage into everything it compiles;
# only the fuzz targets link libFuzzer itself (fuzz/CMakeLists.txt).
if(TW_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TW_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  set(TW_SANITIZE ON)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(TW_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Their static data also holds millions of pointers: in a position-
  # independent program each needs a load-time relocation, a third of the
  # program's size and of every test process's start. Programs link fixed.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

if(TW_TSAN)
  if(TW_SANITIZE)
    message(FATAL_ERROR "TW_TSAN and TW_SANITIZE exclude each other")
  endif()
  # -O1: the runs under it take a fraction of the time at -O0.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=thread)
endif()

# The test command's build: few large compile units and precompiled headers
# cut a fresh build's time by more than half. Off for everyday builds,
# where one changed file recompiles alone. Sources meet in a unit only when
# they share no file-local name (cmake/unity_groups.py), so a new helper in
# one file never breaks another's unit.
option(TW_UNITY_BUILD "Compile libraries and programs in unity units" OFF)
option(TW_PRECOMPILE "Precompile the GoogleTest and Qt headers" OFF)
set(TW_UNITY_BATCH 16 CACHE STRING "Most sources in one unity unit")
if(TW_UNITY_BUILD)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  # In a unit every source but the first counts as a header to GCC, so a
  # class of a source with a member of that source's own file-local type
  # would be warned of as if it stood in a header.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND TW_WARNINGS -Wno-subobject-linkage)
  endif()
endif()
# ccache caches compiles that use a precompiled header only when told to
# overlook the header's time stamps and predefined macros.
if(TW_PRECOMPILE AND CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros
      ${CCACHE_PROGRAM})
endif()

# tw_unity(target): with TW_UNITY_BUILD, the target's C++ sources are
# compiled in the groups cmake/unity_groups.py forms (tw_unity_groups, once
# every target is known); a source in no group alone. A changed source
# configures anew, so the groups follow the code.
function(tw_unity target)
  if(TW_UNITY_BUILD)
    set_property(GLOBAL APPEND PROPERTY TW_UNITY_TARGETS ${target})
  endif()
endfunction()

function(tw_unity_groups)
  get_property(_targets GLOBAL PROPERTY TW_UNITY_TARGETS)
  if(NOT _targets)
    return()
  endif()
  set(_manifest "")
  foreach(_target ${_targets})
    get_target_property(_sources ${_target} SOURCES)
    get_target_property(_dir ${_target} SOURCE_DIR)
    foreach(_source ${_sources})
      if(_source MATCHES "\\.cpp$" AND NOT _source MATCHES "^\\$<")
        if(NOT IS_ABSOLUTE ${_source})
          set(_source ${_dir}/${_source})
        endif()
        string(APPEND _manifest "${_target}\t${_source}\n")
        set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_source})
      endif()
    endforeach()
  endforeach()
  tw_unity_group_lines("${_manifest}" ${CMAKE_BINARY_DIR}/unity_sources.txt _lines)
  foreach(_line ${_lines})
    if(_line MATCHES "^([^|]+)\\|([^|]+)\\|(.+)$")
      set(_target ${CMAKE_MATCH_1})
      set_property(SOURCE ${CMAKE_MATCH_3} TARGET_DIRECTORY ${_target} PROPERTY UNITY_GROUP ${_target}_${CMAKE_MATCH_2})
      set_target_properties(${_target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    endif()
  endforeach()
endfunction()

# tw_unity_group_lines(manifest file out): cmake/unity_groups.py over the
# manifest ("TARGET<TAB>SOURCE" lines, kept in file); out gets a
# "TARGET|GROUP|SOURCE" entry for each source it puts in a group.
function(tw_unity_group_lines manifest file out)
  file(WRITE ${file} "${manifest}")
  execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/unity_groups.py ${TW_UNITY_BATCH} ${file}
                  OUTPUT_VARIABLE _groups RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "cmake/unity_groups.py failed")
  endif()
  string(REPLACE "\n" ";" _lines "${_groups}")
  set(_entries)
  foreach(_line ${_lines})
    string(REPLACE "\t" "|" _line "${_line}")
    if(_line MATCHES "^[^|]+\\|[^|]+\\|.+$")
      list(APPEND _entries "${_line}")
    endif()
  endforeach()
  set(${out} ${_entries} PARENT_SCOPE)
endfunction()

# tw_target_defaults(target): warnings and include root for our own code.
function(tw_target_defaults target)
  target_compile_options(${target} PRIVATE ${TW_WARNINGS})
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  tw_unity(${target})
endfunction()

# tw_library(name TYPE dir) builds every .cpp in dir (not recursive) into one library.
function(tw_library name type dir)
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_library(${name} ${type} ${_srcs})
  tw_target_defaults(${name})
endfunction()

# tw_link(target SCOPE libs...) is target_link_libraries, except that layers
# made by tw_layer are linked whole: their load-time registrations (types,
# classes, remote forms) must run whether or not the program names them.
function(tw_link target scope)
  set(_libs)
  foreach(_lib ${ARGN})
    if(TARGET ${_lib})
      get_target_property(_layer ${_lib} TW_LAYER)
      if(_layer)
        set(_lib "$<LINK_LIBRARY:WHOLE_ARCHIVE,${_lib}>")
      endif()
    endif()
    list(APPEND _libs ${_lib})
  endforeach()
  target_link_libraries(${target} ${scope} ${_libs})
endfunction()

# tw_layer(name dir libs...) builds every .cpp in dir into a static,
# position-independent layer standing on libs (the layers and libraries
# below it).
function(tw_layer name dir)
  tw_library(${name} STATIC ${dir})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON TW_LAYER ON)
  tw_link(${name} PUBLIC ${ARGN})
endfunction()

# tw_test_dir(dir LIBS ... [ALONE names...]) makes one GoogleTest program of
# every *_test.cpp in dir: each program carries the whole layers it tests,
# so one per folder keeps the build tree small. ctest runs each case in a
# process of its own (label "case:<program>", so "ctest -L case" runs every
# case and "-L '^case:<program>$'" one program's), and the program once whole
# ("<program>.whole", label "whole"). An ALONE file (one that replaces the global
# allocator, say) gets a program of its own. An APART file needs a process
# of its own but no program: the APART files of a folder share one program
# (<dir>_apart_tests, main tests/support/apart_main.cpp, compiled and linked
# once), each file's whole run, listing and cases narrowed to its own cases
# by TW_TEST_FILE=Name_test, under the names its own program gave them
# ("<dir>_<Name>_test.whole", label "case:<dir>_<Name>_test").
# tw_test_program(name out) names the program that holds test file
# dir_name (dir with / as _), or leaves out empty.
function(tw_test_dir dir)
  cmake_parse_arguments(T "" "" "LIBS;ALONE;APART" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
  # A build that needs a few tests of a folder only (scripts/tsan) names
  # them in TW_TEST_ONLY as dir/Name_test; a folder with none named there
  # keeps every file.
  set(_only)
  foreach(_name ${TW_TEST_ONLY})
    if(_name MATCHES "^${dir}/[^/]+$")
      list(APPEND _only ${CMAKE_CURRENT_SOURCE_DIR}/${_name}.cpp)
    endif()
  endforeach()
  if(_only)
    set(_tests ${_only})
  endif()
  string(REPLACE "/" "_" _prefix ${dir})
  set(_grouped)
  set(_apart)
  foreach(_src ${_tests})
    get_filename_component(_name ${_src} NAME_WE)
    if(_name IN_LIST T_ALONE)
      _tw_test_program(${_prefix}_${_name} ${dir} "${_src}" "${T_LIBS}" "")
      set_property(GLOBAL PROPERTY TW_TEST_PROGRAM_${_prefix}_${_name} ${_prefix}_${_name})
    elseif(_name IN_LIST T_APART)
      list(APPEND _apart ${_src})
      set_property(GLOBAL PROPERTY TW_TEST_PROGRAM_${_prefix}_${_name} ${_prefix}_apart_tests)
    else()
      list(APPEND _grouped ${_src})
      set_property(GLOBAL PROPERTY TW_TEST_PROGRAM_${_prefix}_${_name} ${_prefix}_tests)
    endif()
  endforeach()
  if(_grouped)
    _tw_test_program(${_prefix}_tests ${dir} "${_grouped}" "${T_LIBS}" "")
  endif()
  if(_apart)
    _tw_test_program(${_prefix}_apart_tests ${dir} "${_apart}" "${T_LIBS}" ${_prefix})
  endif()
endfunction()

# _tw_test_program(target dir sources libs apart): apart is empty, or the
# folder's prefix when the sources are APART files.
function(_tw_test_program target dir sources libs apart)
  add_executable(${target} ${sources})
  tw_target_defaults(${target})
  if(TW_PRECOMPILE)
    # One precompiled GoogleTest for every test program: their own macros
    # (the data folder, the programs they run) do not reach its headers.
    if(NOT TARGET tw_test_pch)
      set(_holder ${CMAKE_BINARY_DIR}/tw_test_pch.cpp)
      file(CONFIGURE OUTPUT ${_holder} CONTENT "// holds the test programs' precompiled GoogleTest\n")
      add_library(tw_test_pch OBJECT ${_holder})
      tw_target_defaults(tw_test_pch)
      target_link_libraries(tw_test_pch PRIVATE GTest::gtest GTest::gmock)
      target_precompile_headers(tw_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    endif()
    target_precompile_headers(${target} REUSE_FROM tw_test_pch)
    # A precompiled header serves only code of its own kind: the programs
    # are compiled position-independent as the holder library is (as Qt
    # asks of those that link it anyway).
    target_compile_options(${target} PRIVATE -fPIC)
  endif()
  if(NOT TARGET tw_test_shards)
    add_library(tw_test_shards OBJECT ${PROJECT_SOURCE_DIR}/tests/support/shard_environment.cpp)
    tw_target_defaults(tw_test_shards)
    target_link_libraries(tw_test_shards PRIVATE GTest::gtest)
  endif()
  if(apart)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/apart_main.cpp)
    set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/support/apart_main.cpp TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    set(_main)
  else()
    set(_main GTest::gtest_main)
  endif()
  tw_link(${target} PRIVATE ${libs} tw_test_shards GTest::gtest ${_main} GTest::gmock Threads::Threads)
  target_compile_definitions(${target} PRIVATE TW_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${dir}"
                             TW_TEST_PROJECT_VERSION="${PROJECT_VERSION}")
  if(NOT apart)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS case:${target}
                         ENVIRONMENT_MODIFICATION "${TW_TEST_ENVIRONMENT}")
    _tw_whole_test(${target} ${target})
    return()
  endif()
  # Each file's cases as gtest_discover_tests lists a program's, the
  # program started (to list them, and for each case) with the file named.
  foreach(_src ${sources})
    get_filename_component(_name ${_src} NAME_WE)
    set(_list ${CMAKE_CURRENT_BINARY_DIR}/${apart}_${_name}_cases.cmake)
    add_custom_command(
      TARGET ${target} POST_BUILD BYPRODUCTS ${_list}
      COMMAND ${CMAKE_COMMAND} -D TEST_TARGET=${target} -D TEST_EXECUTABLE=$<TARGET_FILE:${target}>
              -D "TEST_EXECUTOR=${CMAKE_COMMAND};-E;env;TW_TEST_FILE=${_name}"
              -D TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR} -D TEST_EXTRA_ARGS=
              -D "TEST_PROPERTIES=TIMEOUT;300;LABELS;case:${apart}_${_name};ENVIRONMENT_MODIFICATION;${TW_TEST_ENVIRONMENT}"
              -D TEST_PREFIX= -D TEST_SUFFIX= -D TEST_FILTER= -D NO_PRETTY_TYPES=FALSE -D NO_PRETTY_VALUES=FALSE
              -D TEST_LIST=${apart}_${_name}_TESTS -D CTEST_FILE=${_list} -D TEST_DISCOVERY_TIMEOUT=60
              -D TEST_XML_OUTPUT_DIR= -P ${CMAKE_ROOT}/Modules/GoogleTestAddTests.cmake
      VERBATIM)
    set(_include ${CMAKE_CURRENT_BINARY_DIR}/${apart}_${_name}_cases_include.cmake)
    file(WRITE ${_include} "if(EXISTS \"${_list}\")\n  include(\"${_list}\")\n"
                           "else()\n  add_test(${apart}_${_name}_NOT_BUILT ${apart}_${_name}_NOT_BUILT)\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include})
    _tw_whole_test(${apart}_${_name} ${target} TW_TEST_FILE=${_name})
  endforeach()
endfunction()

# _tw_whole_test(name program [VAR=value]): the tests "<name>.whole" that
# run program, with VAR set when given.
function(_tw_whole_test name program)
  # The program once more as a whole, every case in one process and in
  # order, so a case that leaves state behind for the next one is caught.
  # A program named in TW_TEST_SHARDS ("program=N") runs whole in N
  # processes side by side instead ("<program>.whole.1" ...), each taking
  # every Nth case in order: its cases wait on servers and processes, and
  # one process would be the last to finish by minutes. A whole run is
  # allowed twice the longest a share took on a machine loaded five times
  # over by other builds (810 s), so a slower machine still passes.
  set(_whole_limit 1800)
  set(_shards 1)
  foreach(_entry ${TW_TEST_SHARDS})
    if(_entry MATCHES "^${name}=([0-9]+)$")
      set(_shards ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(_shards GREATER 1)
    foreach(_index RANGE 1 ${_shards})
      math(EXPR _zero "${_index} - 1")
      add_test(NAME ${name}.whole.${_index} COMMAND ${program})
      set(_environment GTEST_TOTAL_SHARDS=${_shards} GTEST_SHARD_INDEX=${_zero} ${ARGN})
      set_tests_properties(${name}.whole.${_index} PROPERTIES TIMEOUT ${_whole_limit} LABELS whole
                           ENVIRONMENT "${_environment}")
    endforeach()
  else()
    add_test(NAME ${name}.whole COMMAND ${program})
    set_tests_properties(${name}.whole PROPERTIES TIMEOUT ${_whole_limit} LABELS whole)
    if(ARGN)
      set_tests_properties(${name}.whole PROPERTIES ENVIRONMENT "${ARGN}")
    endif()
  endif()
endfunction()

function(tw_test_program name out)
  get_property(_program GLOBAL PROPERTY TW_TEST_PROGRAM_${name})
  set(${out} "${_program}" PARENT_SCOPE)
endfunction()

# tw_grab_program(dir name LIBS ... [DEPENDS ...]) makes the program that
# draws a window for docs/screens (scripts/screens) from dir/grab/name.cpp,
# built on demand only; it reads the built resource file.
function(tw_grab_program dir name)
  cmake_parse_arguments(G "" "" "LIBS;DEPENDS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/grab/${name}.cpp)
  tw_target_defaults(${name})
  tw_link(${name} PRIVATE ${G_LIBS})
  add_dependencies(${name} tw_resources ${G_DEPENDS})
endfunction()

# Every test sees the same fonts, rendered one way (tests/support/fonts.conf),
# whatever fonts and fontconfig files the machine has: pictures and text
# widths then come out alike on any machine with scripts/setup's packages.
set(TW_TEST_ENVIRONMENT "FONTCONFIG_FILE=set:${PROJECT_SOURCE_DIR}/tests/support/fonts.conf")

# tw_test_environment(): gives TW_TEST_ENVIRONMENT to every test the
# calling folder added (the tests a GoogleTest program discovers get it
# from tw_test_dir). Each folder that adds tests calls it last.
function(tw_test_environment)
  get_property(_tests DIRECTORY PROPERTY TESTS)
  foreach(_test ${_tests})
    set_property(TEST ${_test} APPEND PROPERTY ENVIRONMENT_MODIFICATION "${TW_TEST_ENVIRONMENT}")
  endforeach()
endfunction()
