/* steps.c: a slow part, one more bar every 100 ms for a second, then a fast part, the
   screen changed every 4 ms (so every display frame differs) for a second, then idle. */
#include "morvane.h"

int main(void) {
    int i;
    FillBox(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1, MODE_SCREEN | MODE_CLEAR);
    for (i = 0; i < 10; i++) {
        FillBox(i * 16, 0, i * 16 + 7, 39, MODE_SCREEN | MODE_SET);
        Delay(100);
    }
    for (i = 0; i < 250; i++) {
        DrawPoint(i % 160, 40 + i / 160 * 2, POINT_SCREEN | MODE_SET);
        Delay(4);
    }
    for (;;) Delay(1000);
    return 0;
}
