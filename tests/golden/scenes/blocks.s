; blocks.s: one 16 x 16 image put in every kind of block mode, mirrored and not,
; clipped at the left and top edges, and a block read back with GetBlock.

.header "blocks"

.equ SCR, 0x40          ; bit 6: screen memory
.equ MIRROR, 0x20       ; bit 5: mirror (widths that are multiples of 8 only)
.equ IMAGE, 0x2000      ; the 16 x 16 image, 2 bytes a row
.equ COPY_BACK, 0x2100  ; where GetBlock puts what it reads

.macro put x, y, width, height, mode, address
        PUSH_BYTE x
        PUSH_BYTE y
        PUSH_BYTE width
        PUSH_BYTE height
        PUSH_BYTE mode
        PUSH_WORD address
        PutBlock
.endm

        INIT_DATA IMAGE, 0xFF, 0xC0, 0xFF, 0xC0, 0xC0, 0x00, 0xC0, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xC0, 0x00, 0xC0, 0x03, 0xC0, 0x07, 0xC0, 0x0F, 0xC0, 0x1F, 0x00, 0x3F, 0x00, 0x7F, 0x00, 0xFF, 0x01, 0xFF, 0x03, 0xFF

        PUSH_SCREEN_MEMORY
        PUSH_BYTE 0
        PUSH_WORD 1600
        MemFill

        ; Top row: copy, mirrored, width 12 with the mirror bit (not mirrored),
        ; inverted copy, and the image at x = 250 (columns 6-15 at the left edge).
        put 12, 2, 16, 16, SCR + 1, IMAGE
        put 32, 2, 16, 16, SCR + MIRROR + 1, IMAGE
        put 52, 2, 12, 16, SCR + MIRROR + 1, IMAGE
        put 72, 2, 16, 16, SCR + 2, IMAGE
        put 250, 2, 16, 16, SCR + 1, IMAGE

        ; Middle row: the combining modes over a half-filled background.
        PUSH_BYTE 88
        PUSH_BYTE 24
        PUSH_BYTE 159
        PUSH_BYTE 31
        PUSH_BYTE SCR + 1
        FillBox
        put 92, 20, 16, 16, SCR + 3, IMAGE      ; OR
        put 112, 20, 16, 16, SCR + 4, IMAGE     ; AND
        put 132, 20, 16, 16, SCR + 5, IMAGE     ; XOR
        put 12, 20, 16, 16, SCR + 13, IMAGE     ; XOR with the image inverted
        put 32, 250, 16, 16, SCR + 1, IMAGE     ; y = 250: rows 6-15 at the top

        ; Bottom row: read the first image back from the screen (whole bytes from
        ; x div 8 = 1), put it back mirrored, and blocks in the graphics buffer.
        PUSH_BYTE 12
        PUSH_BYTE 2
        PUSH_BYTE 24
        PUSH_BYTE 16
        PUSH_BYTE SCR
        PUSH_WORD COPY_BACK
        GetBlock
        put 4, 44, 24, 16, SCR + MIRROR + 1, COPY_BACK
        put 40, 44, 24, 16, SCR + 1, COPY_BACK
        put 0, 62, 16, 16, SCR + 1, IMAGE       ; blocks draw column 0

        ; A block that reads its own target region while drawing into it.
        put 100, 50, 16, 16, SCR + 1, IMAGE
        PUSH_BYTE 104
        PUSH_BYTE 54
        PUSH_BYTE 48
        PUSH_BYTE 20
        PUSH_BYTE SCR + 5
        PUSH_WORD 0x18C0 + 1012          ; screen row 50, byte 12
        PutBlock
        EXIT
