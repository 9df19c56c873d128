/* The memory functions a compiler may emit calls to, and strlen, for a
 * plug-in that links no C runtime: Quobrell's and every kit plug-in's.
 * Build this file with -ffreestanding -fno-builtin and, for GCC,
 * -fno-tree-loop-distribute-patterns: the compiler would otherwise turn
 * each loop back into a call to the function it is in. */
#include <stddef.h>

/* The signatures are the C library's own, which the compiler calls. */
/* NOLINTBEGIN(bugprone-easily-swappable-parameters) */

void *memcpy(void *destination, const void *source, size_t count)
{
    unsigned char *to = (unsigned char *)destination;
    const unsigned char *from = (const unsigned char *)source;
    while (count-- > 0) {
        *to++ = *from++;
    }
    return destination;
}

void *memmove(void *destination, const void *source, size_t count)
{
    unsigned char *to = (unsigned char *)destination;
    const unsigned char *from = (const unsigned char *)source;
    if (to <= from || to >= from + count) {
        while (count-- > 0) {
            *to++ = *from++;
        }
    } else {
        /* Overlapping with the source first: copy from the end. */
        while (count-- > 0) {
            to[count] = from[count];
        }
    }
    return destination;
}

void *memset(void *destination, int value, size_t count)
{
    unsigned char *to = (unsigned char *)destination;
    while (count-- > 0) {
        *to++ = (unsigned char)value;
    }
    return destination;
}

/* Without optimisation, C++ counts a string literal's length at run time
 * (std::char_traits<char>::length). */
size_t strlen(const char *text)
{
    size_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

int memcmp(const void *left, const void *right, size_t count)
{
    const unsigned char *a = (const unsigned char *)left;
    const unsigned char *b = (const unsigned char *)right;
    for (; count > 0; --count, ++a, ++b) {
        if (*a != *b) {
            return *a < *b ? -1 : 1;
        }
    }
    return 0;
}
/* NOLINTEND(bugprone-easily-swappable-parameters) */
