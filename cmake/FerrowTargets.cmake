# Shared settings for every target of the project.

# Warnings are on for our code only; Qt and system headers are included as system headers by CMake.
function(ferrow_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  target_compile_definitions(${target} PRIVATE
    QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER QT_NO_URL_CAST_FROM_STRING)
endfunction()

# Adds a library made of every .cpp under the given folders (relative to the current source dir).
function(ferrow_glob_sources out)
  set(files)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# A GoogleTest executable for one area: every .cpp in the folder plus tests/support.
# Labels go on each discovered test so `ctest -L area` selects it.
function(ferrow_add_test_area area)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS;ENV" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(target ${area}_tests)
  add_executable(${target} ${sources})
  ferrow_target_defaults(${target})
  target_link_libraries(${target} PRIVATE FerrowTestSupport ${ARG_LIBS} GTest::gtest GTest::gmock)
  include(GoogleTest)
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${area};${ARG_LABELS}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=UTC;LC_ALL=C.UTF-8;${ARG_ENV}" TIMEOUT 120)
endfunction()

# A layer library made of every source in `dir` (subfolders too, except `fakes/`, which
# are libraries of their own). It exposes one include root holding only `prefix` -> `dir`,
# so "store/X.h" resolves for whoever links FerrowStore and "backend/X.h" does not: an
# include the layering forbids fails to compile. A layer without sources yet is an
# INTERFACE library, so dependants can link it before its first file lands.
function(ferrow_add_layer target prefix dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  list(FILTER sources EXCLUDE REGEX "^${dir}/(.*/)?fakes/")
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  if(compiled)
    add_library(${target} STATIC ${sources})
    ferrow_target_defaults(${target})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  ferrow_expose(${target} ${prefix} ${dir})
endfunction()

# Adds `prefix` -> `dir` to the target's own include root (see ferrow_add_layer).
function(ferrow_expose target prefix dir)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${prefix} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${dir} ${root}/${prefix} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# target_link_libraries for a layer that may still be an INTERFACE library: its PUBLIC
# links become INTERFACE ones and its PRIVATE links are dropped until it has sources.
function(ferrow_layer_link target)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${target} INTERFACE ${ARG_PUBLIC})
  else()
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  endif()
endfunction()

# Adds an include root to `target` holding only the named files of `dir`, each as
# `prefix`/file: a curated face of a layer, so a dependant sees these headers and an
# include of any other header of that layer fails to compile. Headers the named ones
# include must be named too.
function(ferrow_expose_files target prefix dir)
  set(folder ${PROJECT_BINARY_DIR}/include/${target}/${prefix})
  file(REMOVE_RECURSE ${folder})
  file(MAKE_DIRECTORY ${folder})
  foreach(name ${ARGN})
    file(CREATE_LINK ${dir}/${name} ${folder}/${name} SYMBOLIC)
  endforeach()
  target_include_directories(${target} INTERFACE ${PROJECT_BINARY_DIR}/include/${target})
endfunction()
