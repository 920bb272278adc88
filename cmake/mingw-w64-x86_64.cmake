# Cross build for 64-bit Windows with Debian's mingw-w64, posix-thread flavour.
# Linked statically, so the executable needs no DLL beyond the system's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(INFUSOTTO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${INFUSOTTO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${INFUSOTTO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${INFUSOTTO_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${INFUSOTTO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Windows programs built here run under Wine, in a prefix of the build's own. This one has
# no screen: the first program of a Wine session fixes its display for all the others, so
# programs with windows have a prefix of their own (tests/win32).
get_filename_component(INFUSOTTO_WINE_RUN "${CMAKE_CURRENT_LIST_DIR}/../tests/win32/wine-run.sh" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${INFUSOTTO_WINE_RUN}" --prefix "${CMAKE_BINARY_DIR}/wine-console")
