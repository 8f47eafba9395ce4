/* sieve.c: the primes below 8000, sieved in a byte array 200 times. */
#include <stdio.h>
#include <stdlib.h>

/* Sieves the primes below 8000 a given number of times (default 200) and prints the final round's
   count. */
static unsigned char flags[8000];

int main(int argc, char** argv) {
    int repeats = argc > 1 ? atoi(argv[1]) : 200, count = 0;
    for (int iter = 0; iter < repeats; iter++) {
        count = 0;
        for (int i = 0; i < 8000; i++) flags[i] = 1;
        for (int i = 2; i < 8000; i++) {
            if (flags[i]) {
                count++;
                /* Clears multiples from 2i upward, so i = 3 clears 6, 9, 12. */
                for (int k = i + i; k < 8000; k += i) flags[k] = 0;
            }
        }
    }
    printf("%u\n", (unsigned)count);
    return 0;
}
