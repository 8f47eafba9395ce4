; general/fib.s: result = fib(31), fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2), in the
; forms a straightforward compiler without immediate operands emits:
;   - every constant pushed (PUSH_BYTE) and then compared or subtracted (LT, SUB);
;   - the arguments computed on the stack: n loaded, the constant pushed, SUB, CALL;
;   - the first call's value kept in a local through a frame-relative typed reference
;     pushed with PUSH_DWORD (0x00800000 + 0x40000 + offset) and STORE, DropOne;
;   - the result stored through a global reference pushed with PUSH_DWORD.
.equ RESULT, 0x2000
.equ N, 5                       ; the argument
.equ T, 9                       ; fib(n - 1), kept across the second call
.equ REF_RESULT, 0x00042000
.equ REF_T, 0x00840009          ; dword at offset 9 of whichever frame is current

        SET_FRAME_TOP 0x2100
        CALL f_main
        EXIT

f_main:
        ENTER 5, 0
        PUSH_DWORD REF_RESULT           ; result = fib(31);
        PUSH_BYTE 31
        CALL f_fib
        STORE
        DropOne
        PUSH_BYTE 0
        RETURN

f_fib:
        ENTER 13, 1
        LOAD_LOCAL_DWORD N              ; if (n < 2) return n;
        PUSH_BYTE 2
        LT
        SET_CONDITION
        JUMP_IF_ZERO recurse
        LOAD_LOCAL_DWORD N
        RETURN
recurse:
        PUSH_DWORD REF_T                ; t = fib(n - 1);
        LOAD_LOCAL_DWORD N
        PUSH_BYTE 1
        SUB
        CALL f_fib
        STORE
        DropOne
        LOAD_LOCAL_DWORD T              ; return t + fib(n - 2);
        LOAD_LOCAL_DWORD N
        PUSH_BYTE 2
        SUB
        CALL f_fib
        ADD
        RETURN
