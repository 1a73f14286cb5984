# The Windows cross build (cmake/toolchain-mingw64.cmake): which areas have their
# Windows platform files, GoogleTest built from Debian's sources, and Boost's headers.
#
# An area builds for Windows once it is listed in RELAY_WINDOWS_AREAS; a test area
# once it is listed in RELAY_WINDOWS_TEST_AREAS (tests/CMakeLists.txt reads it).
set(RELAY_WINDOWS_AREAS core paramodel SocketRelay PCIeRelay SerialRelay sim NelDriverDemo tests)
set(RELAY_WINDOWS_TEST_AREAS windows)

foreach(area bench fuzz)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${area}/CMakeLists.txt)
    message(STATUS "Windows build: ${area} skipped (no Windows platform files yet)")
  endif()
endforeach()
list(APPEND RELAY_SKIP_AREAS bench fuzz)

if(BUILD_TESTING)
  set(RELAY_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources built for the target")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${RELAY_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(lib gtest gtest_main gmock gmock_main)
    if(TARGET ${lib} AND NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
  set(GTest_FOUND TRUE)
endif()

# Debian's Boost headers serve the cross compiler too: the timed mutexes are header-only on Windows.
set(RELAY_BOOST_INCLUDE /usr/include/boost CACHE PATH "Boost headers")
# They are reached through a directory of their own: /usr/include itself holds the host's C headers.
set(RELAY_BOOST_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/boost-include)
file(MAKE_DIRECTORY ${RELAY_BOOST_INCLUDE_ROOT})
file(CREATE_LINK ${RELAY_BOOST_INCLUDE} ${RELAY_BOOST_INCLUDE_ROOT}/boost SYMBOLIC)
add_library(relay_boost_headers INTERFACE)
target_include_directories(relay_boost_headers SYSTEM INTERFACE ${RELAY_BOOST_INCLUDE_ROOT})
