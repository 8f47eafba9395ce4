; fib.s: int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
; result = fib(31), as the C compiler emits it: a start-up that sets the frame top
; and calls main, locals relative to frame_base, and the return value left on the
; evaluation stack.
.equ RESULT, 0x2000
.equ N, 5

        SET_FRAME_TOP 0x2100
        CALL f_main
        EXIT

f_main:
        ENTER 5, 0
        PUSH_DWORD 0x00042000           ; reference to RESULT
        PUSH_BYTE 31
        CALL f_fib
        STORE
        DropOne
        PUSH_BYTE 0
        RETURN

f_fib:
        ENTER 9, 1
        LOAD_LOCAL_DWORD N              ; if (n < 2) return n;
        LT_IMM 2
        SET_CONDITION
        JUMP_IF_ZERO L1
        LOAD_LOCAL_DWORD N
        RETURN
L1:     LOAD_LOCAL_DWORD N              ; return fib(n - 1) + fib(n - 2);
        SUB_IMM 1
        CALL f_fib
        LOAD_LOCAL_DWORD N
        SUB_IMM 2
        CALL f_fib
        ADD
        RETURN
        PUSH_BYTE 0
        RETURN
