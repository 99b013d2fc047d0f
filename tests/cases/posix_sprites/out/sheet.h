/* Made by quarvel; do not edit.
 * from: --lang=en sheet.bmp --sprites=8x8 --flip=h --palette --c
 */
#ifndef SHEET_H
#define SHEET_H

#include <stdint.h>

#if defined(__cplusplus)
#define SHEET_ALIGN alignas(4)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define SHEET_ALIGN _Alignas(4)
#elif defined(__GNUC__)
#define SHEET_ALIGN __attribute__((aligned(4)))
#else
#define SHEET_ALIGN
#endif

#define SHEET_CELLS_SIZE 32
#define SHEET_PALETTE_SIZE 32

#ifdef __cplusplus
extern "C" {
#endif

SHEET_ALIGN extern const uint16_t sheet_cells[16];
extern const uint32_t sheet_cells_size;
SHEET_ALIGN extern const uint16_t sheet_palette[16];
extern const uint32_t sheet_palette_size;

#ifdef __cplusplus
}
#endif

#define SHEET_FRAME_COUNT 3
#define SHEET_OBJECT_COUNT 2

/* One hardware object: its place from the frame's pivot and its attribute bits.
   The tile index counts 32-byte units; a 256-colour cell takes two. */
typedef struct sheet_object {
    int16_t x;          /* left edge, pixels from the pivot */
    int16_t y;          /* top edge, pixels from the pivot */
    uint16_t attr2;     /* tile index (bits 0-9), palette bank (bits 12-15) */
    uint8_t attr0_high; /* shape (bits 6-7), 256 colours (bit 5) */
    uint8_t attr1_high; /* size (bits 6-7), vertical flip (bit 5), horizontal flip (bit 4) */
} sheet_object;

/* A frame: objects[first] to objects[first + count - 1]. */
typedef struct sheet_frame {
    uint16_t first;
    uint16_t count;
} sheet_frame;

#ifdef __cplusplus
extern "C" {
#endif
extern const sheet_object sheet_objects[2];
extern const sheet_frame sheet_frames[3];
extern const uint32_t sheet_frame_count;
extern const uint32_t sheet_object_count;
#ifdef __cplusplus
}
#endif

#endif /* SHEET_H */
