; shapes.s: boxes, lines, rectangles, points, circles, ellipses and a flood fill
; on a cleared screen, with invert-mode overlaps that show plot repetitions.

.header "shapes"

.equ SCR, 0x40          ; bit 6: screen for boxes and fills, graphics buffer for points and lines
.equ CLEAR, 0
.equ SET, 1
.equ INVERT, 2

.macro args4 a, b, c, d
        PUSH_BYTE a
        PUSH_BYTE b
        PUSH_BYTE c
        PUSH_BYTE d
.endm

        PUSH_SCREEN_MEMORY
        PUSH_BYTE 0
        PUSH_WORD 1600
        MemFill

        ; A frame around the whole screen: shape drawing has no column 0.
        args4 0, 0, 159, 79
        PUSH_BYTE SCR + SET
        DrawBox

        ; Filled box with an inverted filled circle over it.
        args4 4, 4, 30, 20
        PUSH_BYTE SCR + SET
        FillBox
        args4 17, 12, 6, 1
        PUSH_BYTE INVERT
        DrawCircle

        ; Two overlapping inverted outlines: the corners of each stay unchanged.
        args4 6, 24, 26, 38
        PUSH_BYTE SCR + INVERT
        DrawBox
        args4 12, 30, 32, 44
        PUSH_BYTE SCR + INVERT
        DrawBox

        ; Lines of every slope; points and lines take bit 6 clear as the screen.
        args4 36, 4, 76, 40
        PUSH_BYTE SET
        DrawLine
        args4 36, 40, 76, 4
        PUSH_BYTE SET
        DrawLine
        args4 56, 2, 60, 42
        PUSH_BYTE INVERT
        DrawLine
        args4 120, 70, 10, 200      ; far end below the screen: drawn with wrapped steps
        PUSH_BYTE SET
        DrawLine

        ; Rectangle outline with an inverted filled rectangle inside it.
        args4 82, 4, 110, 22
        PUSH_BYTE 0
        PUSH_BYTE SET
        DrawRect
        args4 86, 8, 106, 18
        PUSH_BYTE 1
        PUSH_BYTE 0x40 + INVERT     ; bit 6 ignored: always the screen
        DrawRect

        ; A circle and an inverted ellipse through it.
        args4 132, 20, 15, 0
        PUSH_BYTE SET
        DrawCircle
        PUSH_BYTE 132
        PUSH_BYTE 20
        PUSH_BYTE 25
        PUSH_BYTE 8
        PUSH_BYTE 0
        PUSH_BYTE INVERT
        DrawEllipse

        ; A filled ellipse, and a circle clipped at the top-left corner.
        PUSH_BYTE 64
        PUSH_BYTE 62
        PUSH_BYTE 24
        PUSH_BYTE 10
        PUSH_BYTE 1
        PUSH_BYTE SET
        DrawEllipse
        args4 5, 5, 10, 0
        PUSH_BYTE SET
        DrawCircle

        ; An outlined circle with a bar inside, flood-filled from its centre.
        args4 134, 58, 14, 0
        PUSH_BYTE SET
        DrawCircle
        args4 128, 52, 128, 66
        PUSH_BYTE SET
        DrawLine
        PUSH_BYTE 134
        PUSH_BYTE 58
        PUSH_BYTE SCR
        FloodFill

        ; A few points, one of them in column 0 (not drawn).
        PUSH_BYTE 0
        PUSH_BYTE 50
        PUSH_BYTE SET
        DrawPoint
        PUSH_BYTE 100
        PUSH_BYTE 50
        PUSH_BYTE SET
        DrawPoint
        PUSH_BYTE 102
        PUSH_BYTE 50
        PUSH_BYTE SET
        DrawPoint
        PUSH_BYTE 104
        PUSH_BYTE 50
        PUSH_BYTE SET
        DrawPoint
        EXIT
