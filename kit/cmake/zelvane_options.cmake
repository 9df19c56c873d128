# The compile and link options of a plug-in built as Quobrell.dll is, with
# MinGW-w64's GCC: Quobrell's own CMakeLists.txt takes them from here.
include_guard(GLOBAL)

# The code: the 386 instruction set, scheduled for the processors that run
# it now (-march=i386 alone would tune for the 386 too), and none of the
# runtime's exceptions, type information or unwinding tables.
set(ZELVANE_COMPILE_OPTIONS
    -march=i386 -mtune=generic
    -fno-exceptions $<$<COMPILE_LANGUAGE:CXX>:-fno-rtti> -fno-asynchronous-unwind-tables
    -ffunction-sections -fdata-sections)
# The memory functions must not become calls to themselves.
set(ZELVANE_MEMORY_COMPILE_OPTIONS
    -ffreestanding -fno-builtin $<$<C_COMPILER_ID:GNU>:-fno-tree-loop-distribute-patterns>)
set(ZELVANE_LINK_OPTIONS
    -nostdlib                       # no start-up files, C runtime or libgcc
    -Wl,--entry,_DllMain@12         # the kit's DllMain is the entry point
    -Wl,--gc-sections               # nothing unreferenced
    -s                              # stripped while linking: strip would stamp the time
    -Wl,--kill-at                   # export Create, not Create@804
    -Wl,--no-insert-timestamp       # the same bytes from the same sources
    -Wl,--image-base,0x10000000)    # not derived from the output's name
