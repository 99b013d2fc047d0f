/* Made by quarvel; do not edit.
 * from: --lang=en sheet.bmp --sprites=8x8 --flip=h --palette --c
 */
#include "sheet.h"

SHEET_ALIGN const uint16_t sheet_cells[16] = {
    0x0001, 0x0000, 0x0002, 0x0000, 0x0003, 0x0000, 0x0004, 0x0000,
    0x0005, 0x0000, 0x0006, 0x0000, 0x0007, 0x0000, 0x0008, 0x0000
};
const uint32_t sheet_cells_size = 32;

SHEET_ALIGN const uint16_t sheet_palette[16] = {
    0x0000, 0x0820, 0x1041, 0x1861, 0x2082, 0x28a2, 0x30c3, 0x38e3,
    0x4104, 0x4924, 0x5145, 0x5965, 0x6186, 0x69a6, 0x71c7, 0x79e7
};
const uint32_t sheet_palette_size = 32;

const sheet_object sheet_objects[2] = {
    /* list 0 */
    {-4, -4, 0x0000, 0x00, 0x00}, /* 8x8 tile 0 bank 0 */
    /* list 1 */
    {-4, -4, 0x0000, 0x00, 0x10}, /* 8x8 tile 0 bank 0, mirrored */
    /* list 2 */
};

const sheet_frame sheet_frames[3] = {
    {0, 1},
    {1, 1},
    {2, 0},
};
const uint32_t sheet_frame_count = 3;
const uint32_t sheet_object_count = 2;
