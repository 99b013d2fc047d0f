/*
 * Fills one RunReport with fixed values, chosen to bring awkward text, fractions and shared sprite
 * lists into the report.
 */
#include "support/report_fixture.h"

RunReport SampleRunReport() {
  RunReport report;
  report.programVersion = "1.4a";
  // The first path holds a three-byte UTF-8 character. In the second, \xE9 stands alone before a
  // full stop, which is not valid UTF-8.
  report.inputs = {{"picture", "forest \"1\"\\\t\xE6\xA3\xAE.png"}, {"palette", "caf\xE9.pal"}};
  report.outputs = {{"layout", "forest.lay", 80}, {"cells", "forest.cel", 96}};
  report.settings.flips = FlipMode::Both;
  report.cellsNew = 3;
  report.cellsTotal = 3;
  report.layoutWidth = 4;
  report.layoutHeight = 2;
  report.layoutEntries = 8;
  report.banks = {{0, {0x0000, 0x001F, 0x7FFF}}, {1, {0x03E0}}};
  report.packingLowerBound = 2;
  report.warnings = {{MessageId::IndexPast1023,
                      "warning: some entries hold a cell number plus offset of 1024 or more. "
                      "(max=1030)\n"}};
  report.reduction = ReductionReport{true, 33.123449, 4.5, 8, 16, 20.25};
  const SpriteObject wide{-8, -4, 1, 0, 2, 1, false, false};
  SpriteObject turned = wide;
  turned.hflip = true;
  report.sprites = ReportSprites{16, 8, 8, 4, SpriteTable{{{wide}, {turned}}, {0, 1, 0}, false}};
  return report;
}
