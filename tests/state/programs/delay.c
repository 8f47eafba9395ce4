/* delay.c: a slow animation: a bar grows across the screen, a step every
   Delay, and each step is logged to steps.log (opened with "a"). */
#include "morvane.h"

int x;

int main(void) {
    int log;
    log = FileOpen("steps.log", "a");
    for (x = 0; x < 400; x++) {
        DrawLine(x % SCREEN_WIDTH, 20, x % SCREEN_WIDTH, 40 + x % 30, MODE_INVERT);
        FilePutByte('0' + x % 10, log);
        Delay(10 + x % 40);
    }
    FileClose(log);
    return 0;
}
