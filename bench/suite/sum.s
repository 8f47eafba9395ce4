; sum.s: for (i = 1; i <= 20000000; i++) s += i;  result = s (32-bit wrap), with
; s and i globals, as the C compiler emits it (the test after the body).
.equ RESULT, 0x2000             ; s
.equ I, 0x2004

        SET_FRAME_TOP 0x2100
        CALL f_main
        EXIT

f_main:
        ENTER 5, 0
        PUSH_DWORD 0x00042000           ; s = 0;
        PUSH_BYTE 0
        STORE
        DropOne
        PUSH_DWORD 0x00042004           ; i = 1;
        PUSH_BYTE 1
        STORE
        DropOne
        JUMP test
body:   PUSH_DWORD 0x00042000           ; s += i;
        LOAD_DWORD RESULT
        LOAD_DWORD I
        ADD
        STORE
        DropOne
        PUSH_DWORD 0x00042004           ; i++
        PRE_INC
        DropOne
test:   LOAD_DWORD I                    ; i <= 20000000
        PUSH_DWORD 20000000
        LE
        SET_CONDITION
        JUMP_IF_NONZERO body
        PUSH_BYTE 0
        RETURN
