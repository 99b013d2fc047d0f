/* Made by quarvel; do not edit.
 * from: flip16.bmp --layout --palette --compress-cells=huff4 --compress-layout=lz77-vram --compress-palette=rle --c --symbol=level --lang=en
 */
#ifndef LEVEL_H
#define LEVEL_H

#include <stdint.h>

#if defined(__cplusplus)
#define LEVEL_ALIGN alignas(4)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define LEVEL_ALIGN _Alignas(4)
#elif defined(__GNUC__)
#define LEVEL_ALIGN __attribute__((aligned(4)))
#else
#define LEVEL_ALIGN
#endif

#define LEVEL_CELLS_SIZE 156
#define LEVEL_LAYOUT_SIZE 32
#define LEVEL_LAYOUT_WIDTH 2
#define LEVEL_LAYOUT_HEIGHT 2
#define LEVEL_PALETTE_SIZE 40

#ifdef __cplusplus
extern "C" {
#endif

LEVEL_ALIGN extern const uint16_t level_cells[78];
extern const uint32_t level_cells_size;
LEVEL_ALIGN extern const uint16_t level_layout[16];
extern const uint32_t level_layout_size;
extern const uint32_t level_layout_width;
extern const uint32_t level_layout_height;
LEVEL_ALIGN extern const uint16_t level_palette[20];
extern const uint32_t level_palette_size;

#ifdef __cplusplus
}
#endif

#endif /* LEVEL_H */
