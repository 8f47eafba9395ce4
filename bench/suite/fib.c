/* fib.c: the recursive Fibonacci number of 31. */
#include <stdio.h>
#include <stdlib.h>

static int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

int main(int argc, char** argv) {
    int n = argc > 1 ? atoi(argv[1]) : 31;
    printf("%u\n", (unsigned)fib(n));
    return 0;
}
