/* Made by quarvel; do not edit.
 * from: blocks.bmp --layout --metatiles=2x1 --block-table-source --block-map-source --c --lang=en
 */
#ifndef BLOCKS_H
#define BLOCKS_H

#include <stdint.h>

#if defined(__cplusplus)
#define BLOCKS_ALIGN alignas(4)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define BLOCKS_ALIGN _Alignas(4)
#elif defined(__GNUC__)
#define BLOCKS_ALIGN __attribute__((aligned(4)))
#else
#define BLOCKS_ALIGN
#endif

#define BLOCKS_CELLS_SIZE 64
#define BLOCKS_LAYOUT_SIZE 32
#define BLOCKS_LAYOUT_WIDTH 4
#define BLOCKS_LAYOUT_HEIGHT 2
#define BLOCKS_BLOCKS_SIZE 8
#define BLOCKS_BLOCKS_COUNT 2
#define BLOCKS_BLOCKS_WIDTH 2
#define BLOCKS_BLOCKS_HEIGHT 1
#define BLOCKS_BLOCK_MAP_SIZE 8
#define BLOCKS_BLOCK_MAP_WIDTH 2
#define BLOCKS_BLOCK_MAP_HEIGHT 2

#ifdef __cplusplus
extern "C" {
#endif

BLOCKS_ALIGN extern const uint16_t blocks_cells[32];
extern const uint32_t blocks_cells_size;
BLOCKS_ALIGN extern const uint16_t blocks_layout[16];
extern const uint32_t blocks_layout_size;
extern const uint32_t blocks_layout_width;
extern const uint32_t blocks_layout_height;
BLOCKS_ALIGN extern const uint16_t blocks_blocks[4];
extern const uint32_t blocks_blocks_size;
extern const uint32_t blocks_blocks_count;
extern const uint32_t blocks_blocks_width;
extern const uint32_t blocks_blocks_height;
BLOCKS_ALIGN extern const uint16_t blocks_block_map[4];
extern const uint32_t blocks_block_map_size;
extern const uint32_t blocks_block_map_width;
extern const uint32_t blocks_block_map_height;

#ifdef __cplusplus
}
#endif

#endif /* BLOCKS_H */
