/* Compiler corpus input: macros, #if, switch fall-through, every loop form, break, continue and
   goto in one function. */
#define SQUARE(x) ((x) * (x))
#if defined(SQUARE) && 1
int n;
#endif
int f(int x) {
    int r = 0, i;
    switch (x) { case 1: r += 1; case 2: r += 10; break; default: r = 99; }
    for (i = 0; i < 4 && r < 100; i++) r = r * 2 + (i % 2 ? 1 : -1);
    do { r -= 3; } while (r > 50);
    while (r > 0) { if (r == 7) break; r >>= 1; continue; }
again:
    if (++n < 3) goto again;
    /* With f(SQUARE(2)) = f(4): r is 99, then 197, falls by threes to 50, halves to 0, so f
       returns -1. */
    return r ? r : -1;
}
int main() { char c = 250; c += 10; PrintFormatted("%d %d", f(SQUARE(2)), c); return 0; }
