/* copy.c for orvcc: a 4 KiB block copied 10,000 times by a byte loop; the sum of the copy
   in the first global (0x2000). */
int result;
int r, i;
unsigned char src[4096], dst[4096];
int main() {
    for (i = 0; i < 4096; i++) src[i] = i * 7 + 3;
    for (r = 0; r < 10000; r++) for (i = 0; i < 4096; i++) dst[i] = src[i];
    for (i = 0; i < 4096; i++) result += dst[i];
    return 0;
}
