; fibonacci.s: the Fibonacci numbers F(0) to F(24) as 32-bit words in the data
; area from 0x2000, each computed by a recursive function fib(n) (so the
; program also exercises deep CALL/ENTER/RETURN nesting).

.include "include/common.inc"

.equ TABLE, 0x2000      ; 25 dwords
.equ INDEX, 0x2100      ; byte: the next n to compute
.equ LAST, 24
.equ FRAMES, 0x3000

        SET_FRAME_TOP FRAMES
loop:
        LOAD_BYTE INDEX
        SHL_IMM 2                           ; byte offset of TABLE[INDEX]
        REF_DWORD_IDX TABLE
        LOAD_BYTE INDEX
        CALL fib
        STORE
        drop
        PUSH_BYTE 0
        REF_BYTE_IDX INDEX
        POST_INC
        LT_IMM LAST
        SET_CONDITION
        JUMP_IF_NONZERO loop
        EXIT

; fib(n): n for n < 2, else fib(n - 1) + fib(n - 2).
.equ N, 5
fib:
        ENTER 9, 1
        LOAD_LOCAL_DWORD N
        LT_IMM 2
        SET_CONDITION
        JUMP_IF_ZERO recurse
        LOAD_LOCAL_DWORD N
        RETURN
recurse:
        LOAD_LOCAL_DWORD N
        SUB_IMM 1
        CALL fib
        LOAD_LOCAL_DWORD N
        SUB_IMM 2
        CALL fib
        ADD
        RETURN
