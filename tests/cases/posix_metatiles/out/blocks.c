/* Made by quarvel; do not edit.
 * from: blocks.bmp --layout --metatiles=2x1 --block-table-source --block-map-source --c --lang=en
 */
#include "blocks.h"

BLOCKS_ALIGN const uint16_t blocks_cells[32] = {
    0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111,
    0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111, 0x1111,
    0x2222, 0x2222, 0x2222, 0x2222, 0x2222, 0x2222, 0x2222, 0x2222,
    0x2222, 0x2222, 0x2222, 0x2222, 0x2222, 0x2222, 0x2222, 0x2222
};
const uint32_t blocks_cells_size = 64;

BLOCKS_ALIGN const uint16_t blocks_layout[16] = {
    0x7571, 0x7261, 0x6576, 0x006c, 0x0204, 0x0001, 0x0010, 0x0000,
    0x0000, 0x0001, 0x0000, 0x0001, 0x0001, 0x0000, 0x0001, 0x0000
};
const uint32_t blocks_layout_size = 32;
const uint32_t blocks_layout_width = 4;
const uint32_t blocks_layout_height = 2;

BLOCKS_ALIGN const uint16_t blocks_blocks[4] = {
    0x0000, 0x0001, 0x0001, 0x0000
};
const uint32_t blocks_blocks_size = 8;
const uint32_t blocks_blocks_count = 2;
const uint32_t blocks_blocks_width = 2;
const uint32_t blocks_blocks_height = 1;

BLOCKS_ALIGN const uint16_t blocks_block_map[4] = {
    0x0000, 0x0000, 0x0001, 0x0001
};
const uint32_t blocks_block_map_size = 8;
const uint32_t blocks_block_map_width = 2;
const uint32_t blocks_block_map_height = 2;
