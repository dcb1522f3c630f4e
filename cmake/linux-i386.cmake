# The platform-free code for 32-bit x86 Linux: Debian's i686 cross compiler, fully static, so the
# programs run wherever the kernel runs 32-bit code and, where it does not, under qemu-i386-static
# (tools/run-i386 decides at run time). This build has the product's 32-bit data layout (4-byte
# pointers and size_t, 4-byte alignment of 8-byte values) and no SSE2 unless asked for, like the
# shipped Windows build, so the host tests see faults that only the 32-bit build has.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER   i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/run-i386)
