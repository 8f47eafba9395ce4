; operands.s: one instruction of every operand layout, run straight through, for
; comparing the runner's trace with orvdis's text of the same bytes.
        PUSH_BYTE 200
        PUSH_WORD -2
        PUSH_WORD 300
        PUSH_DWORD 4000000000
        PUSH_DWORD 123456
        PUSH_DWORD -7
        LOAD_DWORD 0x2000
        SET_FRAME_TOP 0x2100
        INIT_DATA 0x2200, 1, 0xFF, "ab"
        INIT_DATA 0x2300
        SET_STRING_KEY 0x5A
        PUSH_STRING "quote \" backslash \\ tab\t nl\n \x01 中文"
        SET_STRING_KEY 0
        PUSH_STRING ""
        LINE_MARK 12
        FUNCTION_MARK 3
        CALL sub
        JUMP over
        .byte 0x60
over:
        SYS 0x9A
        Random
        .byte 0x54, 0xE0
        EXIT
sub:
        ENTER 9, 1
        LOAD_LOCAL_DWORD 5
        ADD_IMM -300
        RETURN
