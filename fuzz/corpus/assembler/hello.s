; hello.s: draws a greeting in both fonts on the screen and waits for a key.
; The strings are stored scrambled with a string key, as compilers do.

.header "hello", 0, 0, 0, 0, 0, 0, 0   ; header bytes 4-15 are free for tools

.equ SCREEN, 0x40       ; DrawText mode bit 6: draw in screen memory
.equ LARGE, 0x80        ; DrawText mode bit 7: large font
.equ COPY, 1            ; block mode: copy the glyph

        SET_STRING_KEY 0x5A
        PUSH_BYTE 4                         ; x
        PUSH_BYTE 4                         ; y
        PUSH_STRING "你好, Morvane!"
        PUSH_BYTE LARGE + SCREEN + COPY
        DrawText
        PUSH_BYTE 4
        PUSH_BYTE 30
        PUSH_STRING "按任意键退出"
        PUSH_BYTE SCREEN + COPY
        DrawText
        WaitKey
        DropOne
        EXIT
