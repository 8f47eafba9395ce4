/* snake.c: the snake game. The arrow keys steer, the snake grows by one cell for
   each piece of food it eats and dies on the wall or on itself; Esc leaves a game
   for the title screen (its score still counts), and Esc on the title screen ends
   the program. Every frame
   is drawn in the graphics buffer and shown at once, so nothing flickers. The
   high score is kept in \snake\best.dat below the machine's root folder; when the
   folder \snake does not exist the score is not saved, and the title says so. */
#include "morvane.h"

#define COLS 38
#define ROWS 16
#define CELLS (COLS * ROWS)
#define CELL 4
#define LEFT_X 2 /* the field's top left pixel; its wall lies one pixel outside */
#define TOP_Y 14

#define RIGHT 0
#define DOWN 1
#define WEST 2
#define UP 3

char grid[CELLS];   /* 1 where the snake is */
short body[CELLS];  /* the snake's cells, a ring: body[head] is the head */
int head;
int length;
int direction;
int food;
int score;
int best;
int saving;         /* the folder \snake exists */
char line[40];

void load_best(void) {
    int handle;
    best = 0;
    saving = ChangeFolder("\\snake") != 0;
    ChangeFolder("\\");
    handle = FileOpen("\\snake\\best.dat", "rb");
    if (handle) {
        FileRead(&best, 1, 4, handle);
        FileClose(handle);
    }
    if (best < 0 || best > CELLS) best = 0;
}

void save_best(void) {
    int handle = FileOpen("\\snake\\best.dat", "wb");
    if (handle) {
        FileWrite(&best, 1, 4, handle);
        FileClose(handle);
    }
}

/* The cell of the ring that holds the tail. */
int tail_index(void) { return (head + CELLS - length + 1) % CELLS; }

/* Food on a random free cell: from a random start, the next free one. The snake
   never fills the field when this is called, so the search ends. */
void place_food(void) {
    int cell = Random() % CELLS;
    while (grid[cell]) cell = (cell + 1) % CELLS;
    food = cell;
}

/* A square of size pixels at the top left of the cell: 3 for the body, so that
   its cells stand apart, 4 for the head. */
void draw_cell(int cell, int size) {
    int x = LEFT_X + cell % COLS * CELL;
    int y = TOP_Y + cell / COLS * CELL;
    FillBox(x, y, x + size - 1, y + size - 1, MODE_GRAPHICS | MODE_SET);
}

void draw_field(void) {
    int i;
    int tail = tail_index();
    int x = LEFT_X + food % COLS * CELL;
    int y = TOP_Y + food / COLS * CELL;
    ClearGraphics();
    FormatToString(line, "分数 %d", score);
    DrawText(2, 0, line, MODE_GRAPHICS | BLOCK_COPY);
    FormatToString(line, "最高 %d", best);
    DrawText(100, 0, line, MODE_GRAPHICS | BLOCK_COPY);
    DrawBox(LEFT_X - 1, TOP_Y - 1, LEFT_X + COLS * CELL, TOP_Y + ROWS * CELL,
            MODE_GRAPHICS | MODE_SET);
    for (i = 0; i < length; i++) draw_cell(body[(tail + i) % CELLS], i == length - 1 ? 4 : 3);
    DrawBox(x, y, x + CELL - 1, y + CELL - 1, MODE_GRAPHICS | MODE_SET);
}

/* Moves the snake one cell on; 0 when it runs into the wall or itself. */
int move(void) {
    int column = body[head] % COLS;
    int row = body[head] / COLS;
    int cell;
    if (direction == RIGHT) column++;
    else if (direction == DOWN) row++;
    else if (direction == WEST) column--;
    else row--;
    if (column < 0 || column >= COLS || row < 0 || row >= ROWS) return 0;
    cell = row * COLS + column;
    if (cell == food) {
        length++;
        score++;
    } else {
        grid[body[tail_index()]] = 0; /* the tail moves away first */
    }
    if (grid[cell]) return 0;
    head = (head + 1) % CELLS;
    body[head] = cell;
    grid[cell] = 1;
    if (cell == food) {
        if (length == CELLS) return 0; /* nowhere left to go: the field is full */
        place_food();
    }
    return 1;
}

/* A game's score as the high score when it beats it; 1 when it did. */
int keep_score(void) {
    if (score <= best) return 0;
    best = score;
    save_best();
    return 1;
}

/* The end of a game: the score over the field. */
void game_over(void) {
    int record = keep_score();
    draw_field();
    FillBox(24, 28, 136, 64, MODE_GRAPHICS | MODE_CLEAR);
    DrawBox(24, 28, 136, 64, MODE_GRAPHICS | MODE_SET);
    DrawText(56, 31, "游戏结束", MODE_GRAPHICS | BLOCK_COPY);
    FormatToString(line, record ? "新纪录 %d !" : "得分 %d", score);
    DrawText(32 + (record ? 0 : 12), 47, line, MODE_GRAPHICS | BLOCK_COPY);
    ShowGraphics();
    Delay(800);
    ReleaseKey(KEY_ALL); /* a key pressed while dying does not skip this screen */
    WaitKey();
}

/* One game, until the snake dies or Esc is pressed. */
void play(void) {
    int i;
    int key;
    int pause;
    MemFill(grid, 0, CELLS);
    length = 3;
    for (i = 0; i < length; i++) {
        body[i] = 8 * COLS + 4 + i;
        grid[body[i]] = 1;
    }
    head = length - 1;
    direction = RIGHT;
    score = 0;
    place_food();
    ReleaseKey(KEY_ALL);
    for (;;) {
        draw_field();
        ShowGraphics();
        pause = 160 - score * 4;
        if (pause < 60) pause = 60;
        Delay(pause);
        key = PollKey();
        if (key == KEY_ESC) {
            keep_score();
            return;
        }
        if (key == KEY_RIGHT && direction != WEST) direction = RIGHT;
        if (key == KEY_DOWN && direction != UP) direction = DOWN;
        if (key == KEY_LEFT && direction != RIGHT) direction = WEST;
        if (key == KEY_UP && direction != DOWN) direction = UP;
        if (!move()) {
            game_over();
            return;
        }
    }
}

void title(void) {
    int i;
    ClearGraphics();
    DrawText(56, 2, "贪吃蛇", MODE_GRAPHICS | TEXT_LARGE | BLOCK_COPY);
    for (i = 0; i < 9; i++) FillBox(8 + i * 5, 8, 11 + i * 5, 11, MODE_GRAPHICS | MODE_SET);
    DrawBox(112, 8, 115, 11, MODE_GRAPHICS | MODE_SET);
    DrawText(8, 22, "方向键控制, Esc 返回", MODE_GRAPHICS | BLOCK_COPY);
    FormatToString(line, "最高分 %d", best);
    DrawText(8, 36, line, MODE_GRAPHICS | BLOCK_COPY);
    if (!saving) DrawText(8, 50, "无 \\snake 目录: 不存档", MODE_GRAPHICS | BLOCK_COPY);
    DrawText(8, 66, "Enter 开始  Esc 退出", MODE_GRAPHICS | BLOCK_COPY);
    ShowGraphics();
}

int main(void) {
    int key;
    load_best();
    for (;;) {
        title();
        key = WaitKey();
        if (key == KEY_ESC) return 0;
        if (key == KEY_ENTER || key == KEY_SPACE) play();
    }
}
