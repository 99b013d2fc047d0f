/* Made by quarvel; do not edit.
 * from: flip16.bmp --c --asm --depfile --flip=both --lang=en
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

#define FLIP16_CELLS_SIZE 64

#ifdef __cplusplus
extern "C" {
#endif

FLIP16_ALIGN extern const uint16_t flip16_cells[32];
extern const uint32_t flip16_cells_size;

#ifdef __cplusplus
}
#endif

#endif /* FLIP16_H */
