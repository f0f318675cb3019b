# Cross toolchain for the 32-bit big-endian PowerPC target. Everything the
# project builds runs under the user-mode emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR powerpc)
set(CMAKE_C_COMPILER powerpc-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER powerpc-linux-gnu-g++)
set(CMAKE_ASM_COMPILER powerpc-linux-gnu-gcc)
set(CMAKE_FIND_ROOT_PATH /usr/powerpc-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(KELTO_QEMU_PREFIX /usr/powerpc-linux-gnu CACHE PATH "Run-time libraries of the PowerPC host side")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-ppc;-L;${KELTO_QEMU_PREFIX})
