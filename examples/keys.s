; keys.s: a keyboard check. Shows the device code of the last key pressed (in hex
; and decimal, with its character when it has one), how many keys were pressed,
; and every key that TestKey sees held at the moment. Esc pressed twice in a row
; ends it. The page is built in memory and drawn with one PrintFormatted, so the
; screen never shows half of it.

.header "keys"

.equ ESC, 0x1B
.equ MAX_HELD, 14       ; what two text rows hold

.space NEW, 4           ; the key PollKey gave, or 0
.space KEY, 4           ; the last key pressed
.space PRESSES, 4       ; keys pressed so far
.space ESCAPES, 4       ; Esc presses in a row
.space CODE, 4          ; the key TestKey is asked about
.space SHOWN, 4         ; held keys listed
.space VISIBLE, 4       ; the character shown for KEY
.space HEX, 16          ; "0123456789ABCDEF"
.space HELD, 64         ; "15 61 ", the held keys
.space PAGE, 200        ; the whole text screen

; variable := value
.macro set var, value
        PUSH_BYTE 0
        REF_DWORD_IDX var
        PUSH_WORD value
        STORE
        DropOne
.endm

; Pushes the hex digit of bits shift to shift + 3 of the dword at var.
.macro hex_digit var, shift
        LOAD_DWORD var
        SHR_IMM shift
        PUSH_BYTE 15
        AND
        LOAD_BYTE_IDX HEX
.endm

        INIT_DATA HEX, "0123456789ABCDEF"
        PUSH_BYTE 1
        SetTextMode                     ; the small font: 26 x 6

loop:   PUSH_BYTE 0
        REF_DWORD_IDX NEW
        PollKey
        STORE
        SET_CONDITION
        JUMP_IF_ZERO scan

        ; A new key: remember it, count it, and count Esc presses in a row.
        PUSH_BYTE 0
        REF_DWORD_IDX KEY
        LOAD_DWORD NEW
        STORE
        DropOne
        PUSH_BYTE 0
        REF_DWORD_IDX PRESSES
        PRE_INC
        DropOne
        PUSH_BYTE 0
        REF_DWORD_IDX ESCAPES
        LOAD_DWORD ESCAPES              ; ESCAPES := (ESCAPES + 1) if Esc, else 0
        ADD_IMM 1
        LOAD_DWORD NEW
        EQ_IMM ESC
        AND
        STORE
        GE_IMM 2
        SET_CONDITION
        JUMP_IF_NONZERO done

        ; The keys TestKey sees held, in the order of their codes.
scan:   set CODE, 1
        set SHOWN, 0
        INIT_DATA HELD, 0
test:   LOAD_DWORD CODE
        TestKey
        SET_CONDITION
        JUMP_IF_ZERO not_held
        LOAD_DWORD SHOWN
        GE_IMM MAX_HELD
        SET_CONDITION
        JUMP_IF_NONZERO not_held
        PUSH_WORD HELD                  ; FormatToString at the end of HELD
        PUSH_WORD HELD
        StrLength
        ADD
        PUSH_STRING "%c%c "
        hex_digit CODE, 4
        hex_digit CODE, 0
        PUSH_BYTE 4
        FormatToString
        PUSH_BYTE 0
        REF_DWORD_IDX SHOWN
        PRE_INC
        DropOne
not_held:
        PUSH_BYTE 0
        REF_DWORD_IDX CODE
        PRE_INC
        LT_IMM 128
        SET_CONDITION
        JUMP_IF_NONZERO test

        ; The character of the key when it is a visible one, else a space:
        ; (KEY AND g) OR (' ' AND NOT g), g being -1 or 0.
        PUSH_BYTE 0
        REF_DWORD_IDX VISIBLE
        LOAD_DWORD KEY
        LOAD_DWORD KEY
        IsGraph
        AND
        PUSH_BYTE ' '
        LOAD_DWORD KEY
        IsGraph
        NOT
        AND
        OR
        STORE
        DropOne

        PUSH_WORD PAGE
        PUSH_STRING "键盘测试  Esc 两次退出\n\n按键 0x%c%c = %d  %c\n共按 %d 次\n按住 %s"
        hex_digit KEY, 4
        hex_digit KEY, 0
        LOAD_DWORD KEY
        LOAD_DWORD VISIBLE
        LOAD_DWORD PRESSES
        PUSH_WORD HELD
        PUSH_BYTE 8
        FormatToString
        PUSH_BYTE 1
        SetTextMode                     ; clears the text buffer, cursor top left
        PUSH_STRING "%s"
        PUSH_WORD PAGE
        PUSH_BYTE 2
        PrintFormatted
        PUSH_BYTE 40
        Delay
        JUMP loop

done:   EXIT
