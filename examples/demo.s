; demo.s: the bundled demo. Draws a title in the large font, a framed sine wave
; with an inverted disc over it, and a line of text with a sum the program
; computes itself, then pauses a moment and ends.

.include "include/common.inc"

.equ SCREEN, 0x40       ; DrawText and DrawBox mode bit 6: screen memory
.equ LARGE, 0x80        ; DrawText mode bit 7: large font
.equ COPY, 1            ; block mode: copy the glyph
.equ SET, 1             ; shape mode: set the pixel
.equ INVERT, 2          ; shape mode: invert the pixel

.equ COLUMN, 0x2000     ; byte: x of the sine plot
.equ SUM, 0x2004        ; dword: 1 + 2 + ... + 100
.equ COUNTER, 0x2008    ; dword: the loop counter of the sum
.equ LINE, 0x2100       ; the formatted line of text
.equ FRAMES, 0x3000     ; call frames start here

        SET_FRAME_TOP FRAMES
        SET_STRING_KEY 0x3C

        ; Title, large font, top left.
        PUSH_BYTE 2
        PUSH_BYTE 0
        PUSH_STRING "Morvane 虚拟机"
        PUSH_BYTE LARGE + SCREEN + COPY
        DrawText

        ; Frame around the plot area.
        PUSH_BYTE 1
        PUSH_BYTE 17
        PUSH_BYTE 159
        PUSH_BYTE 79
        PUSH_BYTE SCREEN + SET
        DrawBox

        ; One period of a sine wave, 158 columns wide, around y = 44.
        INIT_DATA COLUMN, 2
plot:   LOAD_BYTE COLUMN                ; x
        LOAD_BYTE COLUMN                ; angle := (x - 2) * 360 / 156
        SUB_IMM 2
        MUL_IMM 360
        DIV_IMM 156
        SinDeg                          ; -1024 to 1024
        MUL_IMM -22                     ; y := 44 - sin * 22 / 1024
        DIV_IMM 1024
        ADD_IMM 44
        PUSH_BYTE SET
        DrawPoint                       ; bit 6 clear: screen memory
        PUSH_BYTE 0
        REF_BYTE_IDX COLUMN
        PRE_INC
        LT_IMM 158
        SET_CONDITION
        JUMP_IF_NONZERO plot

        ; A filled disc drawn in invert mode over the wave.
        PUSH_BYTE 118
        PUSH_BYTE 44
        PUSH_BYTE 14
        PUSH_BYTE 1                     ; filled
        PUSH_BYTE INVERT
        DrawCircle

        ; SUM := 1 + 2 + ... + 100, with a call per addition.
        INIT_DATA COUNTER, 1
sum:    PUSH_BYTE 0
        REF_DWORD_IDX SUM
        LOAD_DWORD SUM
        LOAD_DWORD COUNTER
        CALL add
        STORE
        drop
        PUSH_BYTE 0
        REF_DWORD_IDX COUNTER
        PRE_INC
        LE_IMM 100
        SET_CONDITION
        JUMP_IF_NONZERO sum

        ; The result as text in the small font, inside the frame.
        PUSH_WORD LINE
        PUSH_STRING "1+2+...+100 = %d"
        LOAD_DWORD SUM
        PUSH_BYTE 3                     ; three slots: destination, format, value
        FormatToString
        PUSH_BYTE 4
        PUSH_BYTE 66
        PUSH_WORD LINE
        PUSH_BYTE SCREEN + COPY
        DrawText

        PUSH_WORD 500                   ; half a second
        Delay
        WaitKey                         ; the picture stays until a key is pressed
        DropOne
        EXIT

; add(a, b) = a + b
add:    ENTER 13, 2
        LOAD_LOCAL_DWORD 5
        LOAD_LOCAL_DWORD 9
        ADD
        RETURN
