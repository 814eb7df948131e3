# A 2 KB no-emulation El Torito boot image that finds its disc by label, as installers do: it reads the
# disc's primary volume descriptor (block 16) through the BIOS's extended read and prints
# KESTRANE-BOOT-OK on the first serial port only when the volume label is BOOTDISC, and
# KESTRANE-WRONG-LABEL otherwise; then it ends QEMU through the isa-debug-exit device at 0xf4. The BIOS
# may start it as 0000:7C00 or 07C0:0000, so its data is found relative to the code itself. The first
# 64 bytes are left to a boot info table.
    .code16
    .text
start:
    jmp main
    .org 64
main:
    cli
    xor %ax, %ax
    mov %ax, %ss
    mov $0x7000, %sp
    sti
    cld
    push %cs
    pop %ds
    call here
here:
    pop %bp
    # The drive the BIOS booted from is still in %dl.
    mov %bp, %si
    add $(packet - here), %si
    mov $0x42, %ah
    int $0x13
    jc wrong
    mov $0x1000, %ax
    mov %ax, %es
    mov $40, %di
    mov %bp, %si
    add $(label - here), %si
    mov $32, %cx
    repe cmpsb
    jne wrong
    mov %bp, %si
    add $(word_ok - here), %si
    jmp next
wrong:
    mov %bp, %si
    add $(word_wrong - here), %si
next:
    lodsb
    test %al, %al
    jz done
    mov %al, %ah
    mov $0x3fd, %dx
wait_free:
    in %dx, %al
    test $0x20, %al
    jz wait_free
    mov $0x3f8, %dx
    mov %ah, %al
    out %al, %dx
    jmp next
done:
    mov $0xf4, %dx
    xor %al, %al
    out %al, %dx
halt:
    hlt
    jmp halt
# One 2048-byte block, block 16, read to 1000:0000 (clear of this image at 7C00).
packet:
    .byte 16, 0
    .word 1
    .word 0, 0x1000
    .long 16, 0
# The label as a volume descriptor holds it: 32 characters, padded with blanks.
label:
    .ascii "BOOTDISC                        "
word_ok:
    .ascii "KESTRANE-BOOT-OK\r\n\0"
word_wrong:
    .ascii "KESTRANE-WRONG-LABEL\r\n\0"
    .org 2048
