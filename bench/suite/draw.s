; draw.s: a drawing load, as the C compiler emits it:
;   for (i = 0; i < 10000; i++) DrawLine(i % 160, i % 80, i * 7 % 160, i * 3 % 80, 0x41 + (i & 1));
;   for (i = 0; i < 1000; i++) DrawCircle(i % 160, i % 80, i % 40, i & 1, 2);
;   for (i = 0; i < 2000; i++) DrawText(i % 150, i % 70, "Morvane", 5);
;   ShowGraphics();
; Lines go to the graphics buffer (set and invert), circles to the screen (invert),
; text to the graphics buffer (exclusive or); ShowGraphics copies it to the screen.
.equ I, 0x2000

        SET_FRAME_TOP 0x2100
        CALL f_main
        EXIT

f_main:
        ENTER 5, 0
        PUSH_DWORD 0x00042000           ; i = 0
        PUSH_BYTE 0
        STORE
        DropOne
        JUMP line_test
line_body:
        LOAD_DWORD I
        MOD_IMM 160
        LOAD_DWORD I
        MOD_IMM 80
        LOAD_DWORD I
        MUL_IMM 7
        MOD_IMM 160
        LOAD_DWORD I
        MUL_IMM 3
        MOD_IMM 80
        LOAD_DWORD I
        PUSH_BYTE 1
        AND
        ADD_IMM 0x41
        DrawLine
        PUSH_DWORD 0x00042000           ; i++
        PRE_INC
        DropOne
line_test:
        LOAD_DWORD I
        LT_IMM 10000
        SET_CONDITION
        JUMP_IF_NONZERO line_body
        PUSH_DWORD 0x00042000           ; i = 0
        PUSH_BYTE 0
        STORE
        DropOne
        JUMP circle_test
circle_body:
        LOAD_DWORD I
        MOD_IMM 160
        LOAD_DWORD I
        MOD_IMM 80
        LOAD_DWORD I
        MOD_IMM 40
        LOAD_DWORD I
        PUSH_BYTE 1
        AND
        PUSH_BYTE 2
        DrawCircle
        PUSH_DWORD 0x00042000           ; i++
        PRE_INC
        DropOne
circle_test:
        LOAD_DWORD I
        LT_IMM 1000
        SET_CONDITION
        JUMP_IF_NONZERO circle_body
        PUSH_DWORD 0x00042000           ; i = 0
        PUSH_BYTE 0
        STORE
        DropOne
        JUMP text_test
text_body:
        LOAD_DWORD I
        MOD_IMM 150
        LOAD_DWORD I
        MOD_IMM 70
        PUSH_STRING "Morvane"
        PUSH_BYTE 5
        DrawText
        PUSH_DWORD 0x00042000           ; i++
        PRE_INC
        DropOne
text_test:
        LOAD_DWORD I
        LT_IMM 2000
        SET_CONDITION
        JUMP_IF_NONZERO text_body
        ShowGraphics
        PUSH_BYTE 0
        RETURN
