; general/sum.s: s = 0; i = 1; while (i <= 20000000) { s = s + i; i++; }  result = s
; (32-bit wrap). Globals only, in the forms of a simple compiler that tests at the top
; of the loop and has no immediate operands:
;   - s and i written through typed references pushed with PUSH_DWORD, then STORE and
;     DropOne; read with LOAD_DWORD;
;   - the bound pushed with PUSH_DWORD and compared with GT to leave the loop;
;   - i++ as an expression: POST_INC on the reference, its old value dropped.
.equ RESULT, 0x2000             ; s
.equ I, 0x2004
.equ REF_S, 0x00042000
.equ REF_I, 0x00042004

        SET_FRAME_TOP 0x2100
        CALL f_main
        EXIT

f_main:
        ENTER 5, 0
        PUSH_DWORD REF_S                ; s = 0;
        PUSH_BYTE 0
        STORE
        DropOne
        PUSH_DWORD REF_I                ; i = 1;
        PUSH_BYTE 1
        STORE
        DropOne
top:    LOAD_DWORD I                    ; while (i <= 20000000)
        PUSH_DWORD 20000000
        GT
        SET_CONDITION
        JUMP_IF_NONZERO done
        PUSH_DWORD REF_S                ; s = s + i;
        LOAD_DWORD RESULT
        LOAD_DWORD I
        ADD
        STORE
        DropOne
        PUSH_DWORD REF_I                ; i++;
        POST_INC
        DropOne
        JUMP top
done:   PUSH_BYTE 0
        RETURN
