#include "bitmap/bitmap_writer.h"

// Placeholder until the sheet lands.
int64_t BitmapFileSize(int64_t, int64_t, int) { return 0; }
void BuildBitmapHeader(uint8_t*, int32_t, int32_t, int, const uint8_t*) {}
std::string CellSheetPath(const std::string& cellPath) { return cellPath + ".bmp"; }
int32_t WriteCellSheetBitmap(const std::string&, int32_t, const Settings&, const RunState&) {
  return -1;
}
