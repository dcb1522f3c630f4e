# 64-bit Windows: the same sources, for running the tests under 64-bit Wine on machines whose kernel
# cannot execute 32-bit code (where 32-bit Wine cannot start).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VX_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
