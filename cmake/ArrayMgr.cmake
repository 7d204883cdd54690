# Helpers shared by every folder of the project.
#
# arraymgr_module(<name> [ROOMS <folders>...] [DEPS <targets>...])
#   A static library of every .cpp in the calling folder and in each of its rooms (subfolders
#   named relative to it). Includes are written from the project root
#   ("platform/win32/kernel.h", "engine/requests/request_queue.h").
#
# arraymgr_tests(<name> [ROOMS <folders>...] [DEPS <targets>...])
#   One GoogleTest program of every *_test.cpp and *_fixture.cpp in the calling folder and its
#   rooms, registered with CTest.

function(arraymgr_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;ROOMS;PROPERTIES" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(room IN LISTS ARG_ROOMS)
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${room}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  if(NOT sources)
    # A module whose rooms are still empty: headers only for now.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} Threads::Threads)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY ARRAYMGR_ALL_MODULES ${name})
endfunction()

find_package(GTest REQUIRED)
include(GoogleTest)

function(arraymgr_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS;ROOMS;PROPERTIES" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp)
  foreach(room IN LISTS ARG_ROOMS)
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${room}/*_test.cpp
                         ${CMAKE_CURRENT_SOURCE_DIR}/${room}/*_fixture.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 ${ARG_PROPERTIES})
endfunction()
