/* bounce.c: three balls bounce inside a frame on the screen until a key is
   pressed. Shows structs, arrays of structs, pointers and the drawing
   functions. Build: orvcc bounce.c -I include -o bounce.orv */
#include "morvane.h"

#define BALLS 3
#define LEFT 2
#define TOP 10
#define RIGHT (SCREEN_WIDTH - 3)
#define BOTTOM (SCREEN_HEIGHT - 3)

struct Ball {
    short x, y;   /* centre */
    short dx, dy; /* speed in pixels a frame */
    char radius;
};

struct Ball balls[BALLS] = {
    {20, 30, 2, 1, 4},
    {80, 50, -1, 2, 6},
    {120, 20, 3, -1, 3},
};

int bounces;

/* Moves one ball a step and turns it back at the walls; counts the bounces. */
void move(struct Ball* b) {
    b->x += b->dx;
    b->y += b->dy;
    if (b->x - b->radius <= LEFT || b->x + b->radius >= RIGHT) {
        b->dx = -b->dx;
        b->x += b->dx;
        bounces++;
    }
    if (b->y - b->radius <= TOP || b->y + b->radius >= BOTTOM) {
        b->dy = -b->dy;
        b->y += b->dy;
        bounces++;
    }
}

void draw(int mode) {
    struct Ball* b;
    for (b = balls; b < balls + BALLS; b++)
        DrawCircle(b->x, b->y, b->radius, 1, mode);
}

int main(void) {
    int frame;
    char line[24];
    FillBox(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1, MODE_SCREEN | MODE_CLEAR);
    DrawBox(LEFT, TOP, RIGHT, BOTTOM, MODE_SCREEN | MODE_SET);
    for (frame = 0; frame < 2000; frame++) {
        int i;
        draw(MODE_SET);
        FormatToString(line, "bounces %d", bounces);
        DrawText(2, 0, line, MODE_SCREEN | BLOCK_COPY);
        Delay(30);
        if (PollKey()) break;
        draw(MODE_CLEAR);
        for (i = 0; i < BALLS; i++) move(&balls[i]);
    }
    return 0;
}
