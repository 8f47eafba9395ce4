/* sieve.c for orvcc: the primes below 8000, sieved 200 times; the count in the first global. */
int result;
int iter, i, k;
unsigned char flags[8000];
int main() {
    for (iter = 0; iter < 200; iter++) {
        result = 0;
        for (i = 0; i < 8000; i++) flags[i] = 1;
        for (i = 2; i < 8000; i++)
            if (flags[i]) { result++; for (k = i + i; k < 8000; k += i) flags[k] = 0; }
    }
    return 0;
}
