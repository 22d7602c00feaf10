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
# clang (the fuzz build) also flags members and constants that are only set, which gcc never reports;
# the two compilers are held to the same set.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-Wno-unused-private-field -Wno-unused-const-variable)
endif()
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

# tessaly_test(NAME DEPS targets...)
# One test program per layer, from every .cpp in the calling folder and below.
function(tessaly_test name)
  cmake_parse_arguments(ARG "XVFB" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} tessaly_test_support tessaly_test_main)
  if(ARG_XVFB)
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/support/with-xvfb $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "TESSALY_SOURCE_DIR=${PROJECT_SOURCE_DIR};TESSALY_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()
