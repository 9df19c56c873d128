# 32-bit Linux code of the same sources, for the sanitizers: the records
# are 32-bit, so the build must be too.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)

# Host entries are foreign functions reached through cast pointers, and a
# test host answers IsOnline with a full 32-bit register on purpose: the
# function-type check would flag exactly what the plug-in must cope with.
set(_sanitize "-fsanitize=address,undefined -fno-sanitize=function -fno-sanitize-recover=all")
set(CMAKE_C_FLAGS_INIT "-m32 ${_sanitize} -fno-omit-frame-pointer")
set(CMAKE_CXX_FLAGS_INIT "-m32 ${_sanitize} -fno-omit-frame-pointer")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 ${_sanitize}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32 ${_sanitize}")
unset(_sanitize)
