; Fills the NES's 2 KiB of RAM with a known pattern, puts distinctive values at the game's
; addresses (weapons $73-$76, health $77-$7A, amounts $A8-$AB) and then waits forever with
; interrupts off, so that nothing touches RAM again, not even the stack.

.segment "HEADER"
    .byte "NES", $1A
    .byte 1             ; 16 KiB of program
    .byte 1             ; 8 KiB of tiles
    .byte 0, 0          ; mapper 0, horizontal mirroring
    .res 8, 0

.segment "CODE"
reset:
    sei
    cld
    ldx #0
    stx $2000           ; no NMI
    stx $2001           ; rendering off
    ; Each byte of page p holds its low address byte plus p * $35.
fill:
    .repeat 8, page
        txa
        clc
        adc #<(page * $35 + $5A)
        sta page * $100, x
    .endrepeat
    inx
    bne fill

    ldx #3
game:
    lda weapons, x
    sta $73, x
    lda health, x
    sta $77, x
    lda amounts, x
    sta $A8, x
    dex
    bpl game

forever:
    jmp forever

; Interrupts are off, but the vectors still point somewhere harmless.
interrupt:
    rti

; Leonardo, Raphael, Michaelangelo, Donatello.
weapons: .byte 2, 0, 4, 1
health:  .byte $31, $05, $7F, $62
amounts: .byte 17, 42, 99, 200

.segment "VECTORS"
    .word interrupt, reset, interrupt
