; showcase.s: a tour of the drawing functions, one page per key press: lines,
; boxes, circles and ellipses in every shape mode, bit-image blocks with their
; block modes and mirroring, and the graphics buffer scrolled a pixel at a time.
; Each page has a title bar; any key goes on to the next page, and the last one
; ends the program.

.header "showcase"

.equ SCREEN, 0x40       ; FillBox, DrawBox, PutBlock, DrawText: bit 6 = screen
.equ GFX, 0x40          ; DrawPoint, DrawLine: bit 6 = graphics buffer
.equ LARGE, 0x80        ; DrawText: the large font
.equ MIRROR, 0x20       ; PutBlock, DrawText: flipped left to right
.equ CLEAR, 0           ; shape modes
.equ SET, 1
.equ INVERT, 2
.equ KEEP, 3
.equ COPY, 1            ; block modes
.equ INVERSE, 2
.equ OR, 3
.equ AND, 4
.equ XOR, 5

.space I, 4             ; loop counter
.space KEY, 4           ; the key that ended the scrolling page
.space ARROW, 32        ; a 16 x 16 bit image

.macro push5 a, b, c, d, e
        PUSH_BYTE a
        PUSH_BYTE b
        PUSH_BYTE c
        PUSH_BYTE d
        PUSH_BYTE e
.endm

.macro line x0, y0, x1, y1, mode
        push5 x0, y0, x1, y1, mode
        DrawLine
.endm

.macro fill x0, y0, x1, y1, mode
        push5 x0, y0, x1, y1, mode
        FillBox
.endm

.macro frame x0, y0, x1, y1, mode
        push5 x0, y0, x1, y1, mode
        DrawBox
.endm

.macro circle x, y, r, filled, mode
        push5 x, y, r, filled, mode
        DrawCircle
.endm

.macro ellipse x, y, a, b, filled, mode
        push5 x, y, a, b, filled
        PUSH_BYTE mode
        DrawEllipse
.endm

.macro text x, y, string, mode
        PUSH_BYTE x
        PUSH_BYTE y
        PUSH_STRING string
        PUSH_BYTE mode
        DrawText
.endm

.macro block x, y, mode
        PUSH_BYTE x
        PUSH_BYTE y
        PUSH_BYTE 16
        PUSH_BYTE 16
        PUSH_BYTE mode
        PUSH_WORD ARROW
        PutBlock
.endm

; I := value
.macro set_i value
        PUSH_BYTE 0
        REF_DWORD_IDX I
        PUSH_WORD value
        STORE
        DropOne
.endm

; I := I + step; jumps to target while I < limit.
.macro next_i step, limit, target
        PUSH_BYTE 0
        REF_DWORD_IDX I
        LOAD_DWORD I
        ADD_IMM step
        STORE
        LT_IMM limit
        SET_CONDITION
        JUMP_IF_NONZERO target
.endm

; Clears the screen (the shape functions never reach column 0, MemFill does) and
; writes a page title in white on a black bar.
.macro page title
        PUSH_SCREEN_MEMORY
        PUSH_BYTE 0
        PUSH_WORD 1600
        MemFill
        text 2, 1, title, SCREEN + COPY
        fill 1, 0, 159, 12, SCREEN + INVERT
.endm

.macro wait_key
        WaitKey
        DropOne
.endm

; The four shape modes, labelled under four columns 40 pixels wide.
.macro mode_labels y
        text 8, y, "清除", SCREEN + COPY
        text 48, y, "置位", SCREEN + COPY
        text 88, y, "反转", SCREEN + COPY
        text 128, y, "不变", SCREEN + COPY
.endm

        ; A 16 x 16 arrow pointing right, with a notch at its top left so that a
        ; mirrored copy is easy to tell.
        INIT_DATA ARROW, 0xF0, 0x00, 0x90, 0x00, 0x90, 0xC0, 0xF0, 0xE0, 0x00, 0xF0, 0x00, 0xF8, 0xFF, 0xFC, 0xFF, 0xFE, 0xFF, 0xFE, 0xFF, 0xFC, 0x00, 0xF8, 0x00, 0xF0, 0x00, 0xE0, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00

; Page 1: lines. A fan of lines set from one corner, and lines across a black box
; in each shape mode.
        page "1 直线 DrawLine"
        set_i 1
fan:    PUSH_BYTE 1
        PUSH_BYTE 79
        LOAD_DWORD I
        PUSH_BYTE 14
        PUSH_BYTE SET
        DrawLine
        next_i 8, 80, fan
        line 80, 16, 80, 79, SET
        line 1, 79, 80, 48, SET
        fill 92, 18, 156, 66, SCREEN + SET
        line 86, 20, 158, 64, INVERT    ; through the box and out: white inside
        line 86, 64, 158, 20, CLEAR     ; only where it crosses the box
        line 86, 42, 158, 42, SET       ; shows only outside the box
        line 124, 14, 124, 72, KEEP     ; draws nothing
        wait_key

; Page 2: boxes. Each column fills a box, draws an outline box and a rectangle in
; its shape mode over two black bands.
        page "2 方框 FillBox DrawBox"
        fill 1, 24, 159, 31, SCREEN + SET
        fill 1, 48, 159, 53, SCREEN + SET
        fill 6, 18, 34, 37, SCREEN + CLEAR
        fill 46, 18, 74, 37, SCREEN + SET
        fill 86, 18, 114, 37, SCREEN + INVERT
        fill 126, 18, 154, 37, SCREEN + KEEP
        frame 6, 42, 34, 59, SCREEN + CLEAR
        frame 46, 42, 74, 59, SCREEN + SET
        frame 86, 42, 114, 59, SCREEN + INVERT
        frame 126, 42, 154, 59, SCREEN + KEEP
        PUSH_BYTE 10                    ; DrawRect: always the screen
        PUSH_BYTE 46
        PUSH_BYTE 30
        PUSH_BYTE 55
        PUSH_BYTE 1                     ; filled
        PUSH_BYTE CLEAR
        DrawRect
        PUSH_BYTE 90
        PUSH_BYTE 46
        PUSH_BYTE 110
        PUSH_BYTE 55
        PUSH_BYTE 1
        PUSH_BYTE INVERT
        DrawRect
        mode_labels 66
        wait_key

; Page 3: circles and ellipses, filled and outlined, in each shape mode, over
; three black bands.
        page "3 圆 椭圆 DrawCircle"
        fill 1, 24, 159, 28, SCREEN + SET
        fill 1, 44, 159, 47, SCREEN + SET
        fill 1, 58, 159, 61, SCREEN + SET
        circle 10, 26, 8, 1, CLEAR
        circle 30, 26, 8, 0, CLEAR
        circle 50, 26, 8, 1, SET
        circle 70, 26, 8, 0, SET
        circle 90, 26, 8, 1, INVERT
        circle 110, 26, 8, 0, INVERT
        circle 130, 26, 8, 1, KEEP
        circle 150, 26, 8, 0, KEEP
        ellipse 20, 45, 17, 5, 1, CLEAR
        ellipse 60, 45, 17, 5, 1, SET
        ellipse 100, 45, 17, 5, 1, INVERT
        ellipse 140, 45, 17, 5, 1, KEEP
        ellipse 20, 59, 17, 5, 0, CLEAR
        ellipse 60, 59, 17, 5, 0, SET
        ellipse 100, 59, 17, 5, 0, INVERT
        ellipse 140, 59, 17, 5, 0, KEEP
        mode_labels 67
        wait_key

; Page 4: blocks. The arrow copied, mirrored, inverted, and combined with OR, AND
; and XOR over a half-black background.
        page "4 图块 PutBlock"
        fill 1, 38, 159, 46, SCREEN + SET
        block 6, 16, SCREEN + COPY
        block 30, 16, SCREEN + COPY + MIRROR
        block 54, 16, SCREEN + INVERSE
        block 78, 16, SCREEN + INVERSE + MIRROR
        block 6, 34, SCREEN + COPY
        block 30, 34, SCREEN + OR
        block 54, 34, SCREEN + AND
        block 78, 34, SCREEN + XOR
        block 102, 34, SCREEN + XOR + MIRROR
        text 108, 16, "字", SCREEN + LARGE + COPY + MIRROR
        text 132, 16, "字", SCREEN + LARGE + COPY
        text 4, 54, "复制 或 与 异或", SCREEN + COPY    ; mirror off again
        text 4, 67, "copy mirror inverse", SCREEN + COPY
        wait_key

; Page 5: the graphics buffer. A picture is drawn off the screen and shown at
; once; then, one frame after another, the buffer moves one pixel left, a new
; column of hill grows at the right edge, the title bar is drawn again, and the
; whole is shown, until a key is pressed.
        page "5 图形缓冲区 Graphics"
        ClearGraphics
        text 64, 24, "Morvane", LARGE + COPY
        frame 60, 20, 126, 42, SET
        set_i 0
scroll: PUSH_BYTE 0                     ; one pixel left
        ShiftGraphics
        PUSH_BYTE 159                   ; the hill: height follows a sine wave
        LOAD_DWORD I
        MUL_IMM 7
        SinDeg
        MUL_IMM 10
        DIV_IMM 1024
        ADD_IMM 66
        PUSH_BYTE 159
        PUSH_BYTE 79
        PUSH_BYTE GFX + SET
        DrawLine
        fill 1, 0, 159, 12, SET         ; the title bar stays in place
        text 2, 1, "5 图形缓冲区 Graphics", INVERSE
        ShowGraphics
        PUSH_BYTE 50
        Delay
        PUSH_BYTE 0
        REF_DWORD_IDX I
        PRE_INC
        DropOne
        PUSH_BYTE 0
        REF_DWORD_IDX KEY
        PollKey
        STORE
        SET_CONDITION
        JUMP_IF_ZERO scroll

        ; The buffer mirrored top to bottom, then the end page.
        PUSH_BYTE 5
        ShiftGraphics
        ShowGraphics
        wait_key
        page "完 The end"
        text 20, 30, "按任意键退出", SCREEN + LARGE + COPY
        wait_key
        EXIT
