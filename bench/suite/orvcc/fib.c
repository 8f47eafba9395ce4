/* fib.c for orvcc: result = fib(31), left in the first global (0x2000). */
int result;
int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
int main() { result = fib(31); return 0; }
