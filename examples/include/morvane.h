/* morvane.h: names for the numbers that the machine's built-in functions take
   and give, for programs compiled with orvcc. The built-in functions themselves
   (PrintFormatted, WaitKey, FillBox, ...) need no declaration: the compiler
   knows them by name. See docs/language.md. */
#ifndef MORVANE_H
#define MORVANE_H

/* The screen: 160 x 80 pixels, 20 bytes a row, bit 7 of a byte leftmost. */
#define SCREEN_WIDTH 160
#define SCREEN_HEIGHT 80
#define SCREEN_BYTES_PER_ROW 20
#define SCREEN_BYTES 1600

/* Fixed machine addresses. */
#define TEXT_BUFFER ((char*)0x01C0)
#define SCREEN_MEMORY ((char*)0x18C0)
#define GRAPHICS_BUFFER ((char*)0x79C0)

/* Device key codes, as WaitKey and PollKey give them and TestKey takes them. */
#define KEY_ENTER 0x0D
#define KEY_PAGE_DOWN 0x0E
#define KEY_F6 0x12
#define KEY_PAGE_UP 0x13
#define KEY_UP 0x14
#define KEY_DOWN 0x15
#define KEY_RIGHT 0x16
#define KEY_LEFT 0x17
#define KEY_F5 0x19
#define KEY_SHIFT 0x1A
#define KEY_ESC 0x1B
#define KEY_F1 0x1C
#define KEY_F2 0x1D
#define KEY_F3 0x1E
#define KEY_F4 0x1F
#define KEY_SPACE 0x20
#define KEY_PERIOD 0x2E
#define KEY_0 0x30
/* The letter keys give their lower-case ASCII code: 'a' (0x61) to 'z' (0x7A).
   The digit keys 1 to 9 of the handheld share keys with letters. */
#define KEY_A 0x61
#define KEY_Z 0x7A
/* TestKey with a code of 0x80 or more asks for any held key. */
#define KEY_ANY 0x80
/* ReleaseKey with this code releases every key. */
#define KEY_ALL 0x80

/* Shape modes: the low two bits of the mode of DrawPoint, DrawLine, FillBox,
   DrawBox, DrawRect, DrawCircle and DrawEllipse. */
#define MODE_CLEAR 0
#define MODE_SET 1
#define MODE_INVERT 2
#define MODE_KEEP 3

/* Block modes: the low bits of the mode of PutBlock and DrawText. */
#define BLOCK_COPY 1
#define BLOCK_INVERSE 2
#define BLOCK_OR 3
#define BLOCK_AND 4
#define BLOCK_XOR 5
#define BLOCK_NEGATE 8 /* inverts the image bits first */

/* Mode bit 6 chooses the target. Careful: FillBox, DrawBox, PutBlock, DrawText,
   GetBlock and FloodFill draw on the screen with it set and in the graphics
   buffer without it; DrawPoint and DrawLine the other way round. DrawRect,
   DrawCircle and DrawEllipse always draw on the screen. */
#define MODE_SCREEN 0x40  /* FillBox, DrawBox, PutBlock, DrawText, GetBlock, FloodFill */
#define MODE_GRAPHICS 0   /* the same functions: the graphics buffer */
#define POINT_SCREEN 0    /* DrawPoint, DrawLine: the screen */
#define POINT_GRAPHICS 0x40 /* DrawPoint, DrawLine: the graphics buffer */
#define MODE_MIRROR 0x20  /* PutBlock, DrawText: flip the image left to right */
#define TEXT_LARGE 0x80   /* DrawText: the large font (without it the small one) */

/* SetTextMode: the text screen's font. */
#define TEXT_MODE_LARGE 0 /* 20 columns x 5 rows */
#define TEXT_MODE_SMALL 1 /* 26 columns x 6 rows */

/* ShiftGraphics operations. */
#define SHIFT_LEFT 0
#define SHIFT_RIGHT 1
#define MIRROR_HORIZONTAL 4
#define MIRROR_VERTICAL 5

/* FileSeek origins. */
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2

/* The record of GetDateTime and SetDateTime. */
struct DateTime {
    short year;
    char month;
    char day;
    char hour;
    char minute;
    char second;
    char day_of_week; /* 0 = Sunday */
};

#define TRUE 1
#define FALSE 0
#define NULL ((void*)0)

#endif
