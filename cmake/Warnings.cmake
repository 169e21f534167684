# Warnings, sanitizers and ccache; warnings are applied per target so third-party code keeps its own flags.
find_program(QUORVEL_CCACHE ccache)
if(QUORVEL_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QUORVEL_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${QUORVEL_CCACHE})
endif()

if(QUORVEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

if(QUORVEL_FUZZ)
  # Every library instrumented for coverage and checked; the fuzz executables add libFuzzer's driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

function(quorvel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
    -Wnon-virtual-dtor -Woverloaded-virtual -Wimplicit-fallthrough)
  if(QUORVEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports impossible std::string overlaps (-Wrestrict) inside libstdc++ at -O2/-O3 (GCC bug 105329).
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()
