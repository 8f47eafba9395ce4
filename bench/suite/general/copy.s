; general/copy.s: a 4 KiB block copied 10,000 times with a byte loop; result = the sum
; of the copied bytes. Globals only, written as hand-made code that works with
; addresses rather than indexed instructions:
;   for (i = 0; i < 4096; i++) src[i] = i * 7 + 3;
;   for (r = 0; r < 10000; r++) for (i = 0; i < 4096; i++) dst[i] = src[i];
;   for (i = 0; i < 4096; i++) sum += dst[i];
; Forms: element addresses computed on the stack (base pushed with PUSH_WORD, index
; loaded, ADD), turned into references with MAKE_BYTE_REF for STORE and read with
; LOAD_BYTE_AT; constants pushed and combined with MUL, ADD, LT; the counters written
; through typed references pushed with PUSH_DWORD and stepped with POST_INC (old value
; dropped); the test at the bottom of each loop, the first pass entered directly.
.equ RESULT, 0x2000             ; sum
.equ R, 0x2004
.equ I, 0x2008
.equ SRC, 0x3000                ; 4096 bytes
.equ DST, 0x4000                ; 4096 bytes
.equ REF_SUM, 0x00042000
.equ REF_R, 0x00042004
.equ REF_I, 0x00042008

        SET_FRAME_TOP 0x2100
        CALL f_main
        EXIT

f_main:
        ENTER 5, 0
        PUSH_DWORD REF_I                ; i = 0
        PUSH_BYTE 0
        STORE
        DropOne
init_body:
        PUSH_WORD SRC                   ; src[i] = i * 7 + 3;
        LOAD_DWORD I
        ADD
        MAKE_BYTE_REF
        LOAD_DWORD I
        PUSH_BYTE 7
        MUL
        PUSH_BYTE 3
        ADD
        STORE
        DropOne
        PUSH_DWORD REF_I                ; i++
        POST_INC
        DropOne
        LOAD_DWORD I                    ; i < 4096
        PUSH_WORD 4096
        LT
        SET_CONDITION
        JUMP_IF_NONZERO init_body
        PUSH_DWORD REF_R                ; r = 0
        PUSH_BYTE 0
        STORE
        DropOne
rep_body:
        PUSH_DWORD REF_I                ; i = 0
        PUSH_BYTE 0
        STORE
        DropOne
copy_body:
        PUSH_WORD DST                   ; dst[i] = src[i];
        LOAD_DWORD I
        ADD
        MAKE_BYTE_REF
        PUSH_WORD SRC
        LOAD_DWORD I
        ADD
        LOAD_BYTE_AT
        STORE
        DropOne
        PUSH_DWORD REF_I                ; i++
        POST_INC
        DropOne
        LOAD_DWORD I                    ; i < 4096
        PUSH_WORD 4096
        LT
        SET_CONDITION
        JUMP_IF_NONZERO copy_body
        PUSH_DWORD REF_R                ; r++
        POST_INC
        DropOne
        LOAD_DWORD R                    ; r < 10000
        PUSH_WORD 10000
        LT
        SET_CONDITION
        JUMP_IF_NONZERO rep_body
        PUSH_DWORD REF_SUM              ; sum = 0 (it starts at 0 anyway)
        PUSH_BYTE 0
        STORE
        DropOne
        PUSH_DWORD REF_I                ; i = 0
        PUSH_BYTE 0
        STORE
        DropOne
sum_body:
        PUSH_DWORD REF_SUM              ; sum += dst[i];
        LOAD_DWORD RESULT
        PUSH_WORD DST
        LOAD_DWORD I
        ADD
        LOAD_BYTE_AT
        ADD
        STORE
        DropOne
        PUSH_DWORD REF_I                ; i++
        POST_INC
        DropOne
        LOAD_DWORD I                    ; i < 4096
        PUSH_WORD 4096
        LT
        SET_CONDITION
        JUMP_IF_NONZERO sum_body
        PUSH_BYTE 0
        RETURN
