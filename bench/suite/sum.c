/* sum.c: 1 + 2 + ... + 20,000,000 with 32-bit wrap. */
#include <stdio.h>
#include <stdlib.h>

/* Prints 1 + ... + last (default 20,000,000) in unsigned arithmetic, wrapping modulo 2^32. */
int main(int argc, char** argv) {
    unsigned last = argc > 1 ? (unsigned)atoi(argv[1]) : 20000000u, s = 0;
    for (unsigned i = 1; i <= last; i++) s += i;
    printf("%u\n", s);
    return 0;
}
