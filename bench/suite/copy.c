/* copy.c: a 4 KiB block copied 10,000 times with a byte loop; prints the sum of the
   copied bytes. */
#include <stdio.h>
#include <stdlib.h>

static unsigned char src[4096], dst[4096];

int main(int argc, char** argv) {
    int repeats = argc > 1 ? atoi(argv[1]) : 10000;
    for (int i = 0; i < 4096; i++) src[i] = (unsigned char)(i * 7 + 3);
    for (int r = 0; r < repeats; r++) {
        for (int i = 0; i < 4096; i++) dst[i] = src[i];
        __asm__ volatile("" ::: "memory"); /* each copy happens, as in the other two */
    }
    unsigned sum = 0;
    for (int i = 0; i < 4096; i++) sum += dst[i];
    printf("%u\n", sum);
    return 0;
}
