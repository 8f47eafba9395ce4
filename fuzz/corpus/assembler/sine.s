; sine.s: plots one period of a sine wave across the screen, computed with
; SinDeg, over an axis and inside a frame, then ends. The column counter lives
; in the byte at 0x2000.

.equ COLUMN, 0x2000     ; byte: the x coordinate being plotted
.equ BOX_ON_SCREEN, 0x40 ; DrawBox mode bit 6: screen memory
.equ SET, 1             ; shape mode: set the pixel (DrawLine and DrawPoint
                        ; draw on the screen while bit 6 is clear)

.macro push4 a, b, c, d
        PUSH_BYTE a
        PUSH_BYTE b
        PUSH_BYTE c
        PUSH_BYTE d
.endm

        push4 1, 0, 159, 79             ; frame (shapes never touch column 0)
        PUSH_BYTE BOX_ON_SCREEN + SET
        DrawBox
        push4 1, 40, 158, 40            ; axis
        PUSH_BYTE SET
        DrawLine

        INIT_DATA COLUMN, 1             ; start at column 1
plot:
        LOAD_BYTE COLUMN                ; x
        LOAD_BYTE COLUMN                ; angle := (x - 1) * 360 / 158
        SUB_IMM 1
        MUL_IMM 360
        DIV_IMM 158
        SinDeg                          ; -1024 to 1024
        MUL_IMM -36                     ; y := 40 - sin * 36 / 1024
        DIV_IMM 1024
        ADD_IMM 40
        PUSH_BYTE SET
        DrawPoint
        PUSH_BYTE 0                     ; next column, until 159
        REF_BYTE_IDX COLUMN
        PRE_INC
        LT_IMM 159
        SET_CONDITION
        JUMP_IF_NONZERO plot
        EXIT
