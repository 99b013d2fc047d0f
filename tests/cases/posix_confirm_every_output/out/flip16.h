/* Made by quarvel; do not edit.
 * from: flip16.bmp --lang=en -i --depfile --save-indexed --asm --c --palette-add=seed.pal --palette-source --palette --cell-source --sheet --layout-source --layout
 */
#ifndef FLIP16_H
#define FLIP16_H

#include <stdint.h>

#if defined(__cplusplus)
#define FLIP16_ALIGN alignas(4)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define FLIP16_ALIGN _Alignas(4)
#elif defined(__GNUC__)
#define FLIP16_ALIGN __attribute__((aligned(4)))
#else
#define FLIP16_ALIGN
#endif

#define FLIP16_CELLS_SIZE 128
#define FLIP16_LAYOUT_SIZE 24
#define FLIP16_LAYOUT_WIDTH 2
#define FLIP16_LAYOUT_HEIGHT 2
#define FLIP16_PALETTE_SIZE 32

#ifdef __cplusplus
extern "C" {
#endif

FLIP16_ALIGN extern const uint16_t flip16_cells[64];
extern const uint32_t flip16_cells_size;
FLIP16_ALIGN extern const uint16_t flip16_layout[12];
extern const uint32_t flip16_layout_size;
extern const uint32_t flip16_layout_width;
extern const uint32_t flip16_layout_height;
FLIP16_ALIGN extern const uint16_t flip16_palette[16];
extern const uint32_t flip16_palette_size;

#ifdef __cplusplus
}
#endif

#endif /* FLIP16_H */
