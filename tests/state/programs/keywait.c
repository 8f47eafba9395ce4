/* keywait.c: waits for keys and answers each: counts them, keeps the last
   code, prints it and marks it on the screen. Between keys it does nothing
   but wait, so most of its time is spent in WaitKey. */
#include "morvane.h"

int presses;
int last;

int main(void) {
    for (;;) {
        last = WaitKey();
        presses++;
        PrintFormatted("%d:%d ", presses, last);
        FillBox(presses * 3 % SCREEN_WIDTH, 60, presses * 3 % SCREEN_WIDTH + 2, 70,
                MODE_SCREEN | MODE_INVERT);
    }
    return 0;
}
