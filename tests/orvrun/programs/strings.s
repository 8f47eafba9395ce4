; strings.s: string and memory functions end to end. Leaves its results in the
; data area for the test to read from a memory dump.

.equ TEXT, 0x2000       ; the string being built
.equ LENGTH, 0x2100     ; dword: StrLength of TEXT
.equ CRC, 0x2104        ; dword: Crc16 of TEXT
.equ UPPER, 0x2108      ; dword: CharToUpper('q')
.equ FOUND, 0x210C      ; dword: StrFindStr(TEXT, "world")
.equ FILLED, 0x2200     ; four bytes of MemFill

.macro store_result
        STORE
        DropOne
.endm

        SET_STRING_KEY 0x21
        PUSH_WORD TEXT
        PUSH_STRING "Hello"
        StrCopy
        PUSH_WORD TEXT
        PUSH_STRING ", world"
        StrConcat

        PUSH_BYTE 0
        REF_DWORD_IDX LENGTH
        PUSH_WORD TEXT
        StrLength
        store_result

        PUSH_BYTE 0
        REF_DWORD_IDX CRC
        PUSH_WORD TEXT
        LOAD_DWORD LENGTH
        Crc16
        store_result

        PUSH_BYTE 0
        REF_DWORD_IDX UPPER
        PUSH_BYTE 'q'
        CharToUpper
        store_result

        PUSH_BYTE 0
        REF_DWORD_IDX FOUND
        PUSH_WORD TEXT
        PUSH_STRING "world"
        StrFindStr
        store_result

        PUSH_WORD FILLED
        PUSH_BYTE 0xAB
        PUSH_BYTE 4
        MemFill
        EXIT
