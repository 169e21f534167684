# Third-party pieces, all from Debian packages. For the MinGW build /usr/include itself is never put on
# the include path: a small shim folder links just the header directories we need.
find_package(Threads REQUIRED)
add_library(quorvel_threads INTERFACE)
target_link_libraries(quorvel_threads INTERFACE Threads::Threads)

set(QUORVEL_SHIM_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${QUORVEL_SHIM_INCLUDE})
foreach(dir nlohmann stb)
  if(NOT EXISTS ${QUORVEL_SHIM_INCLUDE}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${QUORVEL_SHIM_INCLUDE}/${dir} SYMBOLIC)
  endif()
endforeach()
if(NOT EXISTS /usr/include/nlohmann/json.hpp)
  message(FATAL_ERROR "nlohmann/json is missing: run scripts/install-deps.sh")
endif()

add_library(quorvel_json INTERFACE)
target_include_directories(quorvel_json SYSTEM INTERFACE ${QUORVEL_SHIM_INCLUDE})
target_compile_definitions(quorvel_json INTERFACE JSON_USE_IMPLICIT_CONVERSIONS=0)

add_library(quorvel_stb INTERFACE)
target_include_directories(quorvel_stb SYSTEM INTERFACE ${QUORVEL_SHIM_INCLUDE})

if(QUORVEL_BUILD_TESTS)
  if(CMAKE_CROSSCOMPILING)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/third_party/googletest EXCLUDE_FROM_ALL SYSTEM)
    add_library(quorvel_gtest_main INTERFACE)
    target_link_libraries(quorvel_gtest_main INTERFACE gtest_main gmock)
  else()
    find_package(GTest REQUIRED)
    add_library(quorvel_gtest_main INTERFACE)
    target_link_libraries(quorvel_gtest_main INTERFACE GTest::gtest_main GTest::gmock)
  endif()
endif()

# cpp-httplib (Linux only): the room client's HTTP back-end, the dashboard and the loopback test servers.
# Debian ships it as a compiled library whose feature macros must match the header's users.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QUORVEL_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_library(quorvel_httplib INTERFACE)
  target_link_libraries(quorvel_httplib INTERFACE PkgConfig::QUORVEL_HTTPLIB)
endif()
