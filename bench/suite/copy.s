; copy.s: a 4 KiB block copied 10,000 times with a byte loop; result = the sum of
; the copied bytes. Globals only, as the C compiler emits
;   for (i = 0; i < 4096; i++) src[i] = i * 7 + 3;
;   for (r = 0; r < 10000; r++) for (i = 0; i < 4096; i++) dst[i] = src[i];
;   for (i = 0; i < 4096; i++) sum += dst[i];
.equ RESULT, 0x2000             ; sum
.equ R, 0x2004
.equ I, 0x2008
.equ SRC, 0x3000                ; 4096 bytes
.equ DST, 0x4000                ; 4096 bytes

        SET_FRAME_TOP 0x2100
        CALL f_main
        EXIT

f_main:
        ENTER 5, 0
        PUSH_DWORD 0x00042008           ; i = 0
        PUSH_BYTE 0
        STORE
        DropOne
        JUMP init_test
init_body:
        LOAD_DWORD I                    ; src[i] = i * 7 + 3;
        REF_BYTE_IDX SRC
        LOAD_DWORD I
        MUL_IMM 7
        ADD_IMM 3
        STORE
        DropOne
        PUSH_DWORD 0x00042008           ; i++
        PRE_INC
        DropOne
init_test:
        LOAD_DWORD I
        LT_IMM 4096
        SET_CONDITION
        JUMP_IF_NONZERO init_body
        PUSH_DWORD 0x00042004           ; r = 0
        PUSH_BYTE 0
        STORE
        DropOne
        JUMP rep_test
rep_body:
        PUSH_DWORD 0x00042008           ; i = 0
        PUSH_BYTE 0
        STORE
        DropOne
        JUMP copy_test
copy_body:
        LOAD_DWORD I                    ; dst[i] = src[i];
        REF_BYTE_IDX DST
        LOAD_DWORD I
        LOAD_BYTE_IDX SRC
        STORE
        DropOne
        PUSH_DWORD 0x00042008           ; i++
        PRE_INC
        DropOne
copy_test:
        LOAD_DWORD I                    ; i < 4096
        LT_IMM 4096
        SET_CONDITION
        JUMP_IF_NONZERO copy_body
        PUSH_DWORD 0x00042004           ; r++
        PRE_INC
        DropOne
rep_test:
        LOAD_DWORD R                    ; r < 10000
        LT_IMM 10000
        SET_CONDITION
        JUMP_IF_NONZERO rep_body
        PUSH_DWORD 0x00042008           ; i = 0
        PUSH_BYTE 0
        STORE
        DropOne
        JUMP sum_test
sum_body:
        PUSH_DWORD 0x00042000           ; sum += dst[i];
        LOAD_DWORD RESULT
        LOAD_DWORD I
        LOAD_BYTE_IDX DST
        ADD
        STORE
        DropOne
        PUSH_DWORD 0x00042008           ; i++
        PRE_INC
        DropOne
sum_test:
        LOAD_DWORD I
        LT_IMM 4096
        SET_CONDITION
        JUMP_IF_NONZERO sum_body
        PUSH_BYTE 0
        RETURN
