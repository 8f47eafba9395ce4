; general/sieve.s: the primes below 8000, sieved in a byte array 200 times; result = the
; count. The loop counters are locals of main, as a compiler that keeps its variables
; in the frame and reaches them through references emits
;   for (iter = 0; iter < 200; iter++) {
;       count = 0;
;       for (i = 0; i < 8000; i++) flags[i] = 1;
;       for (i = 2; i < 8000; i++)
;           if (flags[i]) { count++; for (k = i + i; k < 8000; k += i) flags[k] = 0; }
;   }
;   result = count;
; Forms: locals written through references made with a pushed index and
; REF_LOCAL_DWORD_IDX (STORE, DropOne), read with LOAD_LOCAL_DWORD_IDX and a pushed
; index of 0; bounds pushed with PUSH_WORD / PUSH_BYTE and compared with LT; count++,
; i++ and iter++ as POST_INC with the old value dropped; flags[] reached through
; REF_BYTE_IDX / LOAD_BYTE_IDX of a computed index.
.equ RESULT, 0x2000
.equ FLAGS, 0x2010              ; 8000 bytes
.equ ITER, 5                    ; main's locals
.equ I, 9
.equ K, 13
.equ COUNT, 17

        SET_FRAME_TOP 0x4000
        CALL f_main
        EXIT

f_main:
        ENTER 21, 0
        PUSH_BYTE 0                     ; iter = 0
        REF_LOCAL_DWORD_IDX ITER
        PUSH_BYTE 0
        STORE
        DropOne
iter_test:
        PUSH_BYTE 0                     ; iter < 200
        LOAD_LOCAL_DWORD_IDX ITER
        PUSH_BYTE 200
        LT
        SET_CONDITION
        JUMP_IF_ZERO finish
        PUSH_BYTE 0                     ; count = 0;
        REF_LOCAL_DWORD_IDX COUNT
        PUSH_BYTE 0
        STORE
        DropOne
        PUSH_BYTE 0                     ; i = 0
        REF_LOCAL_DWORD_IDX I
        PUSH_BYTE 0
        STORE
        DropOne
fill_test:
        PUSH_BYTE 0                     ; i < 8000
        LOAD_LOCAL_DWORD_IDX I
        PUSH_WORD 8000
        LT
        SET_CONDITION
        JUMP_IF_ZERO fill_done
        PUSH_BYTE 0                     ; flags[i] = 1;
        LOAD_LOCAL_DWORD_IDX I
        REF_BYTE_IDX FLAGS
        PUSH_BYTE 1
        STORE
        DropOne
        PUSH_BYTE 0                     ; i++
        REF_LOCAL_DWORD_IDX I
        POST_INC
        DropOne
        JUMP fill_test
fill_done:
        PUSH_BYTE 0                     ; i = 2
        REF_LOCAL_DWORD_IDX I
        PUSH_BYTE 2
        STORE
        DropOne
scan_test:
        PUSH_BYTE 0                     ; i < 8000
        LOAD_LOCAL_DWORD_IDX I
        PUSH_WORD 8000
        LT
        SET_CONDITION
        JUMP_IF_ZERO scan_done
        PUSH_BYTE 0                     ; if (flags[i])
        LOAD_LOCAL_DWORD_IDX I
        LOAD_BYTE_IDX FLAGS
        SET_CONDITION
        JUMP_IF_ZERO scan_next
        PUSH_BYTE 0                     ; count++;
        REF_LOCAL_DWORD_IDX COUNT
        POST_INC
        DropOne
        PUSH_BYTE 0                     ; k = i + i
        REF_LOCAL_DWORD_IDX K
        PUSH_BYTE 0
        LOAD_LOCAL_DWORD_IDX I
        PUSH_BYTE 0
        LOAD_LOCAL_DWORD_IDX I
        ADD
        STORE
        DropOne
cross_test:
        PUSH_BYTE 0                     ; k < 8000
        LOAD_LOCAL_DWORD_IDX K
        PUSH_WORD 8000
        LT
        SET_CONDITION
        JUMP_IF_ZERO scan_next
        PUSH_BYTE 0                     ; flags[k] = 0;
        LOAD_LOCAL_DWORD_IDX K
        REF_BYTE_IDX FLAGS
        PUSH_BYTE 0
        STORE
        DropOne
        PUSH_BYTE 0                     ; k += i
        REF_LOCAL_DWORD_IDX K
        PUSH_BYTE 0
        LOAD_LOCAL_DWORD_IDX K
        PUSH_BYTE 0
        LOAD_LOCAL_DWORD_IDX I
        ADD
        STORE
        DropOne
        JUMP cross_test
scan_next:
        PUSH_BYTE 0                     ; i++
        REF_LOCAL_DWORD_IDX I
        POST_INC
        DropOne
        JUMP scan_test
scan_done:
        PUSH_BYTE 0                     ; iter++
        REF_LOCAL_DWORD_IDX ITER
        POST_INC
        DropOne
        JUMP iter_test
finish:
        PUSH_DWORD 0x00042000           ; result = count;
        PUSH_BYTE 0
        LOAD_LOCAL_DWORD_IDX COUNT
        STORE
        DropOne
        PUSH_BYTE 0
        RETURN
