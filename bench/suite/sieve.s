; sieve.s: the primes below 8000, sieved in a byte array 200 times; result = the
; count. Globals only, as the C compiler emits
;   for (iter = 0; iter < 200; iter++) {
;       count = 0;
;       for (i = 0; i < 8000; i++) flags[i] = 1;
;       for (i = 2; i < 8000; i++)
;           if (flags[i]) { count++; for (k = i + i; k < 8000; k += i) flags[k] = 0; }
;   }
.equ RESULT, 0x2000             ; count
.equ ITER, 0x2004
.equ I, 0x2008
.equ K, 0x200C
.equ FLAGS, 0x2010              ; 8000 bytes

        SET_FRAME_TOP 0x4000
        CALL f_main
        EXIT

f_main:
        ENTER 5, 0
        PUSH_DWORD 0x00042004           ; iter = 0
        PUSH_BYTE 0
        STORE
        DropOne
        JUMP iter_test
iter_body:
        PUSH_DWORD 0x00042000           ; count = 0;
        PUSH_BYTE 0
        STORE
        DropOne
        PUSH_DWORD 0x00042008           ; i = 0
        PUSH_BYTE 0
        STORE
        DropOne
        JUMP fill_test
fill_body:
        LOAD_DWORD I                    ; flags[i] = 1;
        REF_BYTE_IDX FLAGS
        PUSH_BYTE 1
        STORE
        DropOne
        PUSH_DWORD 0x00042008           ; i++
        PRE_INC
        DropOne
fill_test:
        LOAD_DWORD I                    ; i < 8000
        LT_IMM 8000
        SET_CONDITION
        JUMP_IF_NONZERO fill_body
        PUSH_DWORD 0x00042008           ; i = 2
        PUSH_BYTE 2
        STORE
        DropOne
        JUMP scan_test
scan_body:
        LOAD_DWORD I                    ; if (flags[i])
        LOAD_BYTE_IDX FLAGS
        SET_CONDITION
        JUMP_IF_ZERO scan_next
        PUSH_DWORD 0x00042000           ; count++;
        PRE_INC
        DropOne
        PUSH_DWORD 0x0004200C           ; k = i + i
        LOAD_DWORD I
        LOAD_DWORD I
        ADD
        STORE
        DropOne
        JUMP cross_test
cross_body:
        LOAD_DWORD K                    ; flags[k] = 0;
        REF_BYTE_IDX FLAGS
        PUSH_BYTE 0
        STORE
        DropOne
        PUSH_DWORD 0x0004200C           ; k += i
        LOAD_DWORD K
        LOAD_DWORD I
        ADD
        STORE
        DropOne
cross_test:
        LOAD_DWORD K                    ; k < 8000
        LT_IMM 8000
        SET_CONDITION
        JUMP_IF_NONZERO cross_body
scan_next:
        PUSH_DWORD 0x00042008           ; i++
        PRE_INC
        DropOne
scan_test:
        LOAD_DWORD I                    ; i < 8000
        LT_IMM 8000
        SET_CONDITION
        JUMP_IF_NONZERO scan_body
        PUSH_DWORD 0x00042004           ; iter++
        PRE_INC
        DropOne
iter_test:
        LOAD_DWORD ITER                 ; iter < 200
        LT_IMM 200
        SET_CONDITION
        JUMP_IF_NONZERO iter_body
        PUSH_BYTE 0
        RETURN
