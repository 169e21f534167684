# The Windows build (MinGW-w64): one self-contained exe with no libstdc++, libgcc or winpthread DLLs to
# ship, the wide-character Win32 API, and Windows 10 as the oldest target.
if(WIN32)
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
endif()
