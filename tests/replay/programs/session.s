; session.s: a program whose run depends on everything a replay must give back the same
; way: the file dialog, a file below the root, the clock, the random sequence, delays and
; key waits. It ends on Esc after writing what it saw to result.bin.
;
; Screen memory (rows of 20 bytes), each a whole row of one byte:
;   row 0: the second of the clock at the last key wait;
;   row 2: a random number's low byte;
;   row 4: the last key's code; row 5: how many keys came;
;   row 6: the first byte of the file the dialog chose (0 when cancelled).

.header "session"

.equ SCREEN, 0x18C0
.equ ROW, 20
.equ ESC, 0x1B
.equ ROW_0, SCREEN
.equ ROW_2, SCREEN + 40
.equ ROW_4, SCREEN + 80
.equ ROW_5, SCREEN + 100
.equ ROW_6, SCREEN + 120

.space DATE, 8          ; GetDateTime's record
.space KEY, 4
.space COUNT, 4
.space HANDLE, 4
.space FIRST, 4         ; the chosen file's first byte
.space NAME, 64         ; the chosen file's name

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

        ; The dialog's file, when one was chosen: its first byte.
        PUSH_WORD NAME
        ChooseFile
        SET_CONDITION
        JUMP_IF_ZERO loop
        PUSH_BYTE 0
        REF_DWORD_IDX HANDLE
        PUSH_WORD NAME
        PUSH_STRING "rb"
        FileOpen
        STORE
        SET_CONDITION
        JUMP_IF_ZERO loop
        PUSH_BYTE 0
        REF_BYTE_IDX FIRST
        LOAD_DWORD HANDLE
        FileGetByte
        STORE
        DropOne
        LOAD_DWORD HANDLE
        FileClose
        show_row FIRST, ROW_6

loop:   PUSH_WORD DATE
        GetDateTime
        show_row DATE + 5, ROW_0
        PUSH_WORD ROW_2
        Random
        PUSH_BYTE ROW
        MemFill
        PUSH_WORD 60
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

        ; result.bin: the date record, the key count and the chosen file's first byte.
        PUSH_BYTE 0
        REF_DWORD_IDX HANDLE
        PUSH_STRING "result.bin"
        PUSH_STRING "wb"
        FileOpen
        STORE
        DropOne
        PUSH_WORD DATE
        PUSH_BYTE 1
        PUSH_BYTE 8
        LOAD_DWORD HANDLE
        FileWrite
        DropOne
        LOAD_BYTE COUNT
        LOAD_DWORD HANDLE
        FilePutByte
        DropOne
        LOAD_BYTE FIRST
        LOAD_DWORD HANDLE
        FilePutByte
        DropOne
        LOAD_DWORD HANDLE
        FileClose
        EXIT
