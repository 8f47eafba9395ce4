; primes.s: finds the first 20 prime numbers by trial division and writes them
; as 16-bit words into the data area from 0x2000 (2, 3, 5, ... 71). The number
; of primes found is kept in the byte at 0x2040, the candidate in the word at
; 0x2042. is_prime is a function with one argument and one local variable.

.include "include/common.inc"

.equ PRIMES, 0x2000     ; table of 16-bit words
.equ FOUND, 0x2040      ; byte: how many primes are in the table
.equ CANDIDATE, 0x2042  ; word: the number being tested
.equ WANTED, 20
.equ FRAMES, 0x3000     ; call frames start here

        SET_FRAME_TOP FRAMES
        INIT_DATA CANDIDATE, 2, 0           ; candidate := 2

next_candidate:
        LOAD_BYTE FOUND
        LT_IMM WANTED
        SET_CONDITION
        JUMP_IF_ZERO finished

        LOAD_WORD CANDIDATE
        CALL is_prime
        SET_CONDITION
        JUMP_IF_ZERO advance

        ; PRIMES[FOUND] := candidate (the index is a byte offset: FOUND * 2)
        LOAD_BYTE FOUND
        SHL_IMM 1
        REF_WORD_IDX PRIMES
        LOAD_WORD CANDIDATE
        STORE
        drop
        PUSH_BYTE 0
        REF_BYTE_IDX FOUND
        PRE_INC
        drop

advance:
        PUSH_BYTE 0
        REF_WORD_IDX CANDIDATE
        PRE_INC
        drop
        JUMP next_candidate

finished:
        ; Leave the count and the largest prime on the stack, so that the final
        ; state shows them: stack_index 8, register A 71.
        LOAD_BYTE FOUND
        LOAD_WORD PRIMES + 38               ; PRIMES[WANTED - 1]
        ADD_IMM 0                           ; passes it through register A
        EXIT

; is_prime(n): -1 when n is prime, else 0. Frame: 5 header bytes, n at 5, d at 9.
.equ ARG_N, 5
.equ LOCAL_D, 9
is_prime:
        ENTER 13, 1
        set_local LOCAL_D, 2
test_divisor:
        LOAD_LOCAL_DWORD LOCAL_D            ; d * d > n: no divisor left, n is prime
        LOAD_LOCAL_DWORD LOCAL_D
        MUL
        LOAD_LOCAL_DWORD ARG_N
        GT
        SET_CONDITION
        JUMP_IF_NONZERO prime
        LOAD_LOCAL_DWORD ARG_N              ; n MOD d = 0: not prime
        LOAD_LOCAL_DWORD LOCAL_D
        MOD
        SET_CONDITION
        JUMP_IF_ZERO not_prime
        inc_local LOCAL_D
        JUMP test_divisor
prime:
        PUSH_WORD -1
        RETURN
not_prime:
        PUSH_BYTE 0
        RETURN
