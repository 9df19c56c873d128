# The warnings every target of ours compiles with, C and C++; GoogleTest
# keeps its own.
set(QUOBRELL_WARNINGS
    -Wall -Wextra -Wpedantic -Werror
    -Wconversion -Wsign-conversion -Wshadow -Wcast-align
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)
