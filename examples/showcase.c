/* showcase.c: a tour of the drawing functions, one page per key press: lines,
   boxes, circles and ellipses in every shape mode, bit-image blocks with their
   block modes and mirroring, and the graphics buffer scrolled a pixel at a time.
   The same pages as showcase.s, written in C. */
#include "morvane.h"

/* A 16 x 16 arrow pointing right, with a notch at its top left so that a mirrored
   copy is easy to tell. */
char arrow[32] = {0xF0, 0x00, 0x90, 0x00, 0x90, 0xC0, 0xF0, 0xE0, 0x00, 0xF0, 0x00,
                  0xF8, 0xFF, 0xFC, 0xFF, 0xFE, 0xFF, 0xFE, 0xFF, 0xFC, 0x00, 0xF8,
                  0x00, 0xF0, 0x00, 0xE0, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00};

/* Clears the screen (the shape functions never reach column 0, MemFill does) and
   writes a page title in white on a black bar. */
void page(char* title) {
    MemFill(SCREEN_MEMORY, 0, SCREEN_BYTES);
    DrawText(2, 1, title, MODE_SCREEN | BLOCK_COPY);
    FillBox(1, 0, 159, 12, MODE_SCREEN | MODE_INVERT);
}

/* The four shape modes, labelled under four columns 40 pixels wide. */
void mode_labels(int y) {
    DrawText(8, y, "清除", MODE_SCREEN | BLOCK_COPY);
    DrawText(48, y, "置位", MODE_SCREEN | BLOCK_COPY);
    DrawText(88, y, "反转", MODE_SCREEN | BLOCK_COPY);
    DrawText(128, y, "不变", MODE_SCREEN | BLOCK_COPY);
}

void block(int x, int y, int mode) { PutBlock(x, y, 16, 16, MODE_SCREEN | mode, arrow); }

void lines(void) {
    int x;
    page("1 直线 DrawLine");
    for (x = 1; x < 80; x += 8) DrawLine(1, 79, x, 14, POINT_SCREEN | MODE_SET);
    DrawLine(80, 16, 80, 79, MODE_SET);
    DrawLine(1, 79, 80, 48, MODE_SET);
    FillBox(92, 18, 156, 66, MODE_SCREEN | MODE_SET);
    DrawLine(86, 20, 158, 64, MODE_INVERT); /* through the box and out: white inside */
    DrawLine(86, 64, 158, 20, MODE_CLEAR);  /* only where it crosses the box */
    DrawLine(86, 42, 158, 42, MODE_SET);    /* shows only outside the box */
    DrawLine(124, 14, 124, 72, MODE_KEEP);  /* draws nothing */
}

void boxes(void) {
    int mode;
    page("2 方框 FillBox DrawBox");
    FillBox(1, 24, 159, 31, MODE_SCREEN | MODE_SET);
    FillBox(1, 48, 159, 53, MODE_SCREEN | MODE_SET);
    for (mode = MODE_CLEAR; mode <= MODE_KEEP; mode++) {
        FillBox(6 + mode * 40, 18, 34 + mode * 40, 37, MODE_SCREEN | mode);
        DrawBox(6 + mode * 40, 42, 34 + mode * 40, 59, MODE_SCREEN | mode);
    }
    DrawRect(10, 46, 30, 55, 1, MODE_CLEAR); /* DrawRect: always the screen */
    DrawRect(90, 46, 110, 55, 1, MODE_INVERT);
    mode_labels(66);
}

void circles(void) {
    int mode;
    page("3 圆 椭圆 DrawCircle");
    FillBox(1, 24, 159, 28, MODE_SCREEN | MODE_SET);
    FillBox(1, 44, 159, 47, MODE_SCREEN | MODE_SET);
    FillBox(1, 58, 159, 61, MODE_SCREEN | MODE_SET);
    for (mode = MODE_CLEAR; mode <= MODE_KEEP; mode++) {
        DrawCircle(10 + mode * 40, 26, 8, 1, mode);
        DrawCircle(30 + mode * 40, 26, 8, 0, mode);
    }
    for (mode = MODE_CLEAR; mode <= MODE_KEEP; mode++) {
        DrawEllipse(20 + mode * 40, 45, 17, 5, 1, mode);
    }
    for (mode = MODE_CLEAR; mode <= MODE_KEEP; mode++) {
        DrawEllipse(20 + mode * 40, 59, 17, 5, 0, mode);
    }
    mode_labels(67);
}

void blocks(void) {
    page("4 图块 PutBlock");
    FillBox(1, 38, 159, 46, MODE_SCREEN | MODE_SET);
    block(6, 16, BLOCK_COPY);
    block(30, 16, BLOCK_COPY | MODE_MIRROR);
    block(54, 16, BLOCK_INVERSE);
    block(78, 16, BLOCK_INVERSE | MODE_MIRROR);
    block(6, 34, BLOCK_COPY);
    block(30, 34, BLOCK_OR);
    block(54, 34, BLOCK_AND);
    block(78, 34, BLOCK_XOR);
    block(102, 34, BLOCK_XOR | MODE_MIRROR);
    DrawText(108, 16, "字", MODE_SCREEN | TEXT_LARGE | BLOCK_COPY | MODE_MIRROR);
    DrawText(132, 16, "字", MODE_SCREEN | TEXT_LARGE | BLOCK_COPY);
    DrawText(4, 54, "复制 或 与 异或", MODE_SCREEN | BLOCK_COPY); /* mirror off again */
    DrawText(4, 67, "copy mirror inverse", MODE_SCREEN | BLOCK_COPY);
}

/* A picture drawn off the screen and shown at once; then, one frame after
   another, the buffer moves one pixel left, a new column of hill grows at the
   right edge, the title bar is drawn again, and the whole is shown, until a key
   is pressed. Then the buffer is mirrored top to bottom. */
void scrolling(void) {
    int i = 0;
    page("5 图形缓冲区 Graphics");
    ClearGraphics();
    DrawText(64, 24, "Morvane", MODE_GRAPHICS | TEXT_LARGE | BLOCK_COPY);
    DrawBox(60, 20, 126, 42, MODE_GRAPHICS | MODE_SET);
    do {
        ShiftGraphics(SHIFT_LEFT);
        DrawLine(159, 66 + SinDeg(i * 7) * 10 / 1024, 159, 79, POINT_GRAPHICS | MODE_SET);
        FillBox(1, 0, 159, 12, MODE_GRAPHICS | MODE_SET);
        DrawText(2, 1, "5 图形缓冲区 Graphics", MODE_GRAPHICS | BLOCK_INVERSE);
        ShowGraphics();
        Delay(50);
        i++;
    } while (!PollKey());
    ShiftGraphics(MIRROR_VERTICAL);
    ShowGraphics();
}

int main(void) {
    lines();
    WaitKey();
    boxes();
    WaitKey();
    circles();
    WaitKey();
    blocks();
    WaitKey();
    scrolling();
    WaitKey();
    page("完 The end");
    DrawText(20, 30, "按任意键退出", MODE_SCREEN | TEXT_LARGE | BLOCK_COPY);
    WaitKey();
    return 0;
}
