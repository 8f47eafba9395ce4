; key_echo.s: a fixed picture, then the code of every key and the number of keys
; received so far, as pixels the simulator's window test can read back.
;
; Screen memory (80 rows of 20 bytes, bit 7 = leftmost pixel, 1 = lit):
;   a filled box from (16, 8) to (31, 23), drawn once at start;
;   rows 40-43, byte 5 (x 40-47): the code of the last key, bit 7 leftmost;
;   rows 56-59, byte 5 (x 40-47): how many keys arrived since the start.
; Escape ends the program after showing its code.

.equ SCREEN, 0x18C0     ; screen memory
.equ ROW, 20            ; bytes per screen row
.equ SCREEN_SIZE, 1600 ; 80 rows of ROW bytes
.equ KEY_AT, SCREEN + 805   ; row 40 (40 * ROW = 800), byte 5
.equ COUNT_AT, SCREEN + 1125 ; row 56 (56 * ROW = 1120), byte 5
.equ SCREEN_MODE, 0x40  ; FillBox mode bit 6: screen memory
.equ SET, 1             ; FillBox mode: set the pixels
.equ ESCAPE, 0x1B       ; device code of the Escape key

.equ KEY, 0x2000        ; byte: the last key code
.equ COUNT, 0x2001      ; byte: keys received

; Writes the byte at `variable` into the screen byte at `address`.
.macro show_byte variable, address
        PUSH_WORD address
        LOAD_BYTE variable
        PUSH_BYTE 1
        MemFill
.endm

        ; A blank screen with the box.
        PUSH_WORD SCREEN
        PUSH_BYTE 0
        PUSH_WORD SCREEN_SIZE
        MemFill
        PUSH_BYTE 16
        PUSH_BYTE 8
        PUSH_BYTE 31
        PUSH_BYTE 23
        PUSH_BYTE SCREEN_MODE + SET
        FillBox
        INIT_DATA KEY, 0, 0

next:   PUSH_BYTE 0
        REF_BYTE_IDX KEY
        WaitKey                         ; pushes the key code
        STORE
        DropOne
        PUSH_BYTE 0
        REF_BYTE_IDX COUNT
        PRE_INC
        DropOne

        show_byte KEY, KEY_AT
        show_byte KEY, KEY_AT + ROW
        show_byte KEY, KEY_AT + ROW + ROW
        show_byte KEY, KEY_AT + ROW + ROW + ROW
        show_byte COUNT, COUNT_AT
        show_byte COUNT, COUNT_AT + ROW
        show_byte COUNT, COUNT_AT + ROW + ROW
        show_byte COUNT, COUNT_AT + ROW + ROW + ROW

        LOAD_BYTE KEY
        EQ_IMM ESCAPE
        SET_CONDITION
        JUMP_IF_ZERO next
        EXIT
