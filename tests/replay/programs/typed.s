; typed.s: what a user's session in the window gives a program: key waits with delays
; between them, the clock and the random sequence. Each key is drawn as a whole screen
; row (row 4 the code, row 5 how many keys came); row 0 shows the clock's second and
; row 2 a random number's low byte as they were at the last key wait. Esc ends it.

.header "typed"

.equ SCREEN, 0x18C0
.equ ROW, 20
.equ ESC, 0x1B
.equ ROW_0, SCREEN
.equ ROW_2, SCREEN + 40
.equ ROW_4, SCREEN + 80
.equ ROW_5, SCREEN + 100

.space DATE, 8
.space KEY, 4
.space COUNT, 4

; A whole screen row (at address) of the byte at variable.
.macro show_row variable, address
        PUSH_WORD address
        LOAD_BYTE variable
        PUSH_BYTE ROW
        MemFill
.endm

        PUSH_WORD SCREEN
        PUSH_BYTE 0
        PUSH_WORD 1600
        MemFill
loop:   PUSH_WORD DATE
        GetDateTime
        show_row DATE + 5, ROW_0
        PUSH_WORD ROW_2
        Random
        PUSH_BYTE ROW
        MemFill
        PUSH_WORD 250
        Delay
        PUSH_BYTE 0
        REF_BYTE_IDX KEY
        WaitKey
        STORE
        DropOne
        PUSH_BYTE 0
        REF_BYTE_IDX COUNT
        PRE_INC
        DropOne
        show_row KEY, ROW_4
        show_row COUNT, ROW_5
        LOAD_BYTE KEY
        EQ_IMM ESC
        SET_CONDITION
        JUMP_IF_ZERO loop
        EXIT
