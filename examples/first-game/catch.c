/* catch.c: catch the falling dot. Left and Right move the paddle; each dot caught
   scores one, each dot missed costs one of three lives, and the dots fall faster as
   the score rises. Esc ends a game; Esc on the title screen ends the program.
   The best score is kept in \OrvoData\catch.dat below the machine's root folder.
   The program cannot make that folder: when it is missing the title says so and
   the score is not saved. */
#include <morvane.h>

#define FIELD_TOP 12     /* the line under the score; the dots fall below it */
#define PADDLE_Y 74      /* top row of the paddle */
#define PADDLE_WIDTH 20
#define PADDLE_STEP 3    /* pixels per frame while an arrow key is held */
#define FRAME_MS 30
#define LIVES 3

int paddle;              /* x of the paddle's left end */
int dot_x;
int dot_y;
int score;
int lives;
int best;
int saving;              /* the folder \OrvoData exists */
char line[32];

void load_best(void) {
    int handle;
    best = 0;
    saving = ChangeFolder("\\OrvoData") != 0;
    ChangeFolder("\\");
    handle = FileOpen("\\OrvoData\\catch.dat", "rb");
    if (handle) {
        FileRead(&best, 1, 4, handle);
        FileClose(handle);
    }
    if (best < 0) best = 0;
}

void save_best(void) {
    int handle = FileOpen("\\OrvoData\\catch.dat", "wb");
    if (handle) {
        FileWrite(&best, 1, 4, handle);
        FileClose(handle);
    }
}

/* A new dot at the top, somewhere between x = 4 and x = 155. */
void new_dot(void) {
    dot_x = 4 + Random() % 152;
    dot_y = FIELD_TOP + 2;
}

void draw(void) {
    ClearGraphics();
    FormatToString(line, "Score %d", score);
    DrawText(2, 0, line, MODE_GRAPHICS | BLOCK_COPY);
    FormatToString(line, "Best %d", best);
    DrawText(66, 0, line, MODE_GRAPHICS | BLOCK_COPY);
    FormatToString(line, "Lives %d", lives);
    DrawText(116, 0, line, MODE_GRAPHICS | BLOCK_COPY);
    FillBox(1, FIELD_TOP, 159, FIELD_TOP, MODE_GRAPHICS | MODE_SET);
    FillBox(dot_x - 1, dot_y - 1, dot_x + 1, dot_y + 1, MODE_GRAPHICS | MODE_SET);
    FillBox(paddle, PADDLE_Y, paddle + PADDLE_WIDTH - 1, PADDLE_Y + 2,
            MODE_GRAPHICS | MODE_SET);
    ShowGraphics();
}

/* One game, until the last life is lost or Esc is pressed. */
void play(void) {
    int fall;
    paddle = 80 - PADDLE_WIDTH / 2;
    score = 0;
    lives = LIVES;
    new_dot();
    ReleaseKey(KEY_ALL);
    while (lives > 0) {
        draw();
        Delay(FRAME_MS);
        if (PollKey() == KEY_ESC) break;
        if (TestKey(KEY_LEFT)) paddle -= PADDLE_STEP;
        if (TestKey(KEY_RIGHT)) paddle += PADDLE_STEP;
        if (paddle < 1) paddle = 1;
        if (paddle > 160 - PADDLE_WIDTH) paddle = 160 - PADDLE_WIDTH;
        fall = 1 + score / 5;
        if (fall > 4) fall = 4;
        dot_y += fall;
        if (dot_y + 1 >= PADDLE_Y) {
            if (dot_x + 1 >= paddle && dot_x - 1 < paddle + PADDLE_WIDTH) score++;
            else lives--;
            new_dot();
        }
    }
}

/* The end of a game: its score, and a new best one saved. */
void game_over(void) {
    int record = score > best;
    if (record) {
        best = score;
        save_best();
    }
    draw();
    FillBox(30, 26, 130, 56, MODE_GRAPHICS | MODE_CLEAR);
    DrawBox(30, 26, 130, 56, MODE_GRAPHICS | MODE_SET);
    DrawText(44, 28, "Game over", MODE_GRAPHICS | TEXT_LARGE | BLOCK_COPY);
    FormatToString(line, record ? "New best: %d" : "Score: %d", score);
    DrawText(40, 44, line, MODE_GRAPHICS | BLOCK_COPY);
    ShowGraphics();
    Delay(800);
    ReleaseKey(KEY_ALL); /* keys pressed while the game ended do not skip this */
    WaitKey();
}

void title(void) {
    ClearGraphics();
    DrawText(56, 2, "Catch!", MODE_GRAPHICS | TEXT_LARGE | BLOCK_COPY);
    DrawText(8, 22, "Left, Right: move", MODE_GRAPHICS | BLOCK_COPY);
    FormatToString(line, "Best score %d", best);
    DrawText(8, 36, line, MODE_GRAPHICS | BLOCK_COPY);
    if (!saving) DrawText(8, 50, "No \\OrvoData: not saved", MODE_GRAPHICS | BLOCK_COPY);
    DrawText(8, 66, "Enter: play  Esc: quit", MODE_GRAPHICS | BLOCK_COPY);
    ShowGraphics();
}

int main(void) {
    int key;
    load_best();
    for (;;) {
        title();
        key = WaitKey();
        if (key == KEY_ESC) return 0;
        if (key == KEY_ENTER || key == KEY_SPACE) {
            play();
            game_over();
        }
    }
}
