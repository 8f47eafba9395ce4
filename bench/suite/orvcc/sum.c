/* sum.c for orvcc: 1 + ... + 20,000,000 with 32-bit wrap, in the first global (0x2000). */
int result;
int i;
int main() { result = 0; for (i = 1; i <= 20000000; i++) result += i; return 0; }
