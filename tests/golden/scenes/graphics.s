; graphics.s: drawing into the graphics buffer, shifting and mirroring it, and
; showing it on the screen, with screen drawing on top.

.header "graphics"

.equ SCR, 0x40
.equ GFX_POINT, 0x40    ; points and lines: bit 6 set = graphics buffer

.macro shift operation
        PUSH_BYTE operation
        ShiftGraphics
.endm

        ClearGraphics
        ; Filled box, outline box and a line in the graphics buffer.
        PUSH_BYTE 2
        PUSH_BYTE 2
        PUSH_BYTE 40
        PUSH_BYTE 20
        PUSH_BYTE 1
        FillBox
        PUSH_BYTE 10
        PUSH_BYTE 30
        PUSH_BYTE 60
        PUSH_BYTE 50
        PUSH_BYTE 1
        DrawBox
        PUSH_BYTE 1
        PUSH_BYTE 79
        PUSH_BYTE 70
        PUSH_BYTE 25
        PUSH_BYTE GFX_POINT + 1
        DrawLine
        PUSH_BYTE 30
        PUSH_BYTE 40
        PUSH_BYTE GFX_POINT + 1
        DrawPoint

        ; Mirror left-right and top-bottom, then three pixels left and one right.
        shift 4
        shift 5
        shift 0
        shift 0
        shift 0
        shift 1
        shift 2                 ; no effect
        shift 3                 ; no effect
        ShowGraphics

        ; The graphics buffer again, cleared: showing it would blank the screen,
        ; so the screen keeps the shifted picture; draw over it.
        ClearGraphics
        PUSH_BYTE 20
        PUSH_BYTE 10
        PUSH_BYTE 70
        PUSH_BYTE 40
        PUSH_BYTE 1
        PUSH_BYTE 2
        DrawRect
        PUSH_BYTE 40
        PUSH_BYTE 40
        PUSH_BYTE 30
        PUSH_BYTE 1
        PUSH_BYTE 2
        DrawCircle
        EXIT
