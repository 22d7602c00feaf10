# Shared build settings and the helpers that every folder's CMakeLists.txt uses.

find_program(TESSALY_CCACHE ccache)
if(TESSALY_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${TESSALY_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${TESSALY_CCACHE})
endif()

find_program(TESSALY_MOLD mold)
if(TESSALY_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# NaN tests and exact float comparisons carry meaning: no contraction, no fast math.
add_compile_options(-ffp-contract=off -Wall -Wextra -Wno-unused-parameter)
# Every function in a section of its own, so that the module's link can lay out the code a live block runs
# side by side (src/module/CMakeLists.txt). It changes where code lies, never what it computes.
add_compile_options(-ffunction-sections)
# clang's -Wall flags constants that nothing reads and private members that are only ever set (gcc has no check
# for the members). The fuzz build, which is clang's, holds what the fuzzers link (platform up to the instance,
# ui/draw and ui/core) to both; the rest of the tree builds clean under clang too, but only by hand:
# CC=clang-14 CXX=clang++-14 with TESSALY_WERROR.
if(TESSALY_WERROR)
  add_compile_options(-Werror)
  # gcc 12 at -O3 reports overlapping copies inside its own std::string code that cannot happen (a known
  # false positive of that release); it stays a warning so Release builds keep -Werror for everything else.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
    add_compile_options(-Wno-error=restrict)
  endif()
endif()

set(TESSALY_SRC ${PROJECT_SOURCE_DIR}/src)
set(TESSALY_OUT ${PROJECT_BINARY_DIR}/Tessaly)
# Where an installed `tessaly` finds the module, below the installation's prefix.
set(TESSALY_INSTALLED_MODULE_FOLDER lib/tessaly)

# tessaly_library(NAME folder-target DEPS targets...)
# One static library per folder, from every .cpp below it that no nested target claims.
# A folder without sources yet becomes an interface target so its dependants still link.
function(tessaly_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${CMAKE_CURRENT_SOURCE_DIR}/${ex}/")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${TESSALY_SRC} ${TESSALY_SRC}/plugin/include)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${TESSALY_SRC} ${TESSALY_SRC}/plugin/include)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# tessaly_gtest_entries(NAME COMMAND command... [COST seconds] [SHARDS n] [ALONE tests...])
# Registers a GoogleTest program with ctest, as one entry or, for a long one, as several that run side by side.
# Each test named in ALONE (Suite.Name) gets an entry NAME.Name of its own; the rest are dealt round-robin into
# SHARDS entries NAME.1 ... NAME.n by GoogleTest's own sharding. COST is the program's running time in seconds
# under the slowest build: ctest starts the costliest entries first, so that a long program does not start late
# and finish the run by itself. An entry of its own counts the whole COST, a shard its share.
function(tessaly_gtest_entries name)
  cmake_parse_arguments(ARG "" "COST;SHARDS" "COMMAND;ALONE" ${ARGN})
  set(environment "TESSALY_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "TESSALY_BUILD_DIR=${PROJECT_BINARY_DIR}")
  if(NOT ARG_COST)
    set(ARG_COST 0)
  endif()
  if(NOT ARG_SHARDS AND NOT ARG_ALONE)
    add_test(NAME ${name} COMMAND ${ARG_COMMAND})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" COST ${ARG_COST})
    return()
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  foreach(test IN LISTS ARG_ALONE)
    string(REGEX REPLACE "^.*\\." "" short ${test})
    add_test(NAME ${name}.${short} COMMAND ${ARG_COMMAND} --gtest_filter=${test})
    set_tests_properties(${name}.${short} PROPERTIES ENVIRONMENT "${environment}" COST ${ARG_COST})
  endforeach()
  set(rest "*")
  if(ARG_ALONE)
    list(JOIN ARG_ALONE ":" excluded)
    set(rest "-${excluded}")
  endif()
  math(EXPR share "${ARG_COST} / ${ARG_SHARDS}")
  foreach(index RANGE 1 ${ARG_SHARDS})
    math(EXPR shard "${index} - 1")
    add_test(NAME ${name}.${index} COMMAND ${ARG_COMMAND} --gtest_filter=${rest})
    set_tests_properties(${name}.${index} PROPERTIES COST ${share}
      ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
  endforeach()
endfunction()

# tessaly_test(NAME [XVFB] DEPS targets... [COST seconds] [SHARDS n] [ALONE tests...])
# One test program per layer, from every .cpp in the calling folder and below; the last three as above.
function(tessaly_test name)
  cmake_parse_arguments(ARG "XVFB" "COST;SHARDS" "DEPS;ALONE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} tessaly_test_support tessaly_test_main)
  set(command $<TARGET_FILE:${name}>)
  if(ARG_XVFB)
    set(command ${PROJECT_SOURCE_DIR}/tests/support/with-xvfb ${command})
  endif()
  set(split)
  foreach(option COST SHARDS)
    if(ARG_${option})
      list(APPEND split ${option} ${ARG_${option}})
    endif()
  endforeach()
  if(ARG_ALONE)
    list(APPEND split ALONE ${ARG_ALONE})
  endif()
  tessaly_gtest_entries(${name} COMMAND ${command} ${split})
endfunction()
