// The JSON run report, character for character, and the string escapes.
#include "output/json_report.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "support/report_fixture.h"

namespace {

// Compares the whole document, so member order, two-space indentation, the four decimals of psnr,
// mean_error and error, and the newline after the last brace are all part of the format. The three
// frames refer to two object lists: the first and last write list 0 out in full again, and the
// second differs from them by its hflip.
TEST(JsonReport, ASmallRunCharacterForCharacter) {
  const std::string expected = R"json({
  "version": 1,
  "program": "quarvel",
  "program_version": "1.4a",
  "inputs": [
    {
      "role": "picture",
      "path": "forest \"1\"\\\t森.png"
    },
    {
      "role": "palette",
      "path": "caf\ufffd.pal"
    }
  ],
  "outputs": [
    {
      "role": "layout",
      "path": "forest.lay",
      "size": 80
    },
    {
      "role": "cells",
      "path": "forest.cel",
      "size": 96
    }
  ],
  "settings": {
    "cell_width": 8,
    "cell_height": 8,
    "flips": "both",
    "entry_bits": 16,
    "header": true,
    "offset": 0,
    "bank": 0,
    "depth": 4,
    "max_banks": 16
  },
  "cells": {
    "new": 3,
    "total": 3
  },
  "layout": {
    "width": 4,
    "height": 2,
    "entries": 8
  },
  "banks": [
    {
      "bank": 0,
      "colours": [0, 31, 32767],
      "rgb": ["#000000", "#ff0000", "#ffffff"]
    },
    {
      "bank": 1,
      "colours": [992],
      "rgb": ["#00ff00"]
    }
  ],
  "packing_lower_bound": 2,
  "warnings": [
    {
      "id": "IndexPast1023",
      "text": "warning: some entries hold a cell number plus offset of 1024 or more. (max=1030)"
    }
  ],
  "reduction": {
    "reduced": true,
    "psnr": 33.1234,
    "mean_error": 4.5000,
    "worst_cell": {
      "x": 8,
      "y": 16,
      "error": 20.2500
    }
  },
  "sprites": {
    "frame_width": 16,
    "frame_height": 8,
    "pivot_x": 8,
    "pivot_y": 4,
    "lists": 2,
    "frames": [
      {
        "list": 0,
        "objects": [
          {
            "x": -8,
            "y": -4,
            "shape": 1,
            "size": 0,
            "tile": 2,
            "bank": 1,
            "hflip": false,
            "vflip": false
          }
        ]
      },
      {
        "list": 1,
        "objects": [
          {
            "x": -8,
            "y": -4,
            "shape": 1,
            "size": 0,
            "tile": 2,
            "bank": 1,
            "hflip": true,
            "vflip": false
          }
        ]
      },
      {
        "list": 0,
        "objects": [
          {
            "x": -8,
            "y": -4,
            "shape": 1,
            "size": 0,
            "tile": 2,
            "bank": 1,
            "hflip": false,
            "vflip": false
          }
        ]
      }
    ]
  }
}
)json";
  EXPECT_EQ(FormatJsonReport(SampleRunReport()), expected);
}

// Each fragment is searched for on its own, so their order is not checked. The comma and newline
// in a fragment still pin the value's end, and the one for "sprites" also pins it as the last
// member before the closing brace.
TEST(JsonReport, AnEmptyRunHasEmptyArraysAndNoBound) {
  RunReport report;
  // Eight-bit entries and no header are set here because the fragments below look for exactly
  // those values.
  report.settings.depth = 8;
  report.settings.entryBits = 8;
  report.settings.header = false;
  const std::string json = FormatJsonReport(report);
  for (const char* part :
       {"\"inputs\": [],\n", "\"outputs\": [],\n", "\"banks\": [],\n",
        "\"packing_lower_bound\": null,\n", "\"warnings\": [],\n", "\"flips\": \"none\",\n",
        "\"header\": false,\n", "\"entry_bits\": 8,\n", "\"program_version\": \"\",\n",
        "\"reduction\": null,\n", "\"sprites\": null\n}\n"})
    EXPECT_NE(json.find(part), std::string::npos) << part << " in\n" << json;
}

// --quantize on a picture that fitted: no colour changed, so there is no PSNR
// to give and no worst cell; JSON has no infinity either.
TEST(JsonReport, AReductionThatChangedNothingHasNoPsnrOrWorstCell) {
  RunReport report;
  report.reduction = ReductionReport{};
  // Column 0 could pass for a real position, yet with the rest of the reduction at its defaults
  // "worst_cell" must still come out as null.
  report.reduction->worstCellX = 0;
  const std::string fitted = FormatJsonReport(report);
  EXPECT_NE(fitted.find("  \"reduction\": {\n    \"reduced\": false,\n    \"psnr\": null,\n"
                        "    \"mean_error\": 0.0000,\n    \"worst_cell\": null\n  },\n"),
            std::string::npos)
      << fitted;
  // Now reduced is true, so an infinite PSNR and a worst cell at -1, -1 must each turn into null
  // without help from that flag.
  report.reduction = ReductionReport{true, std::numeric_limits<double>::infinity(), 0, -1, -1, 0};
  const std::string exact = FormatJsonReport(report);
  EXPECT_NE(exact.find("\"psnr\": null,\n    \"mean_error\": 0.0000,\n    \"worst_cell\": null\n"),
            std::string::npos)
      << exact;
}

// `text` holds the raw input bytes, which need not be valid UTF-8; `json` is the full result with
// its surrounding quotes.
struct QuoteCase {
  const char* name;
  std::string text;
  std::string json;
};

TEST(JsonReport, StringsAreEscapedAndAlwaysValidUtf8) {
  // The "other controls" text passes its length of 4 because it starts with a zero byte, where a
  // plain C string would end. In new cases a \x escape takes in every hex digit after it, so the
  // character that follows must not be one.
  const QuoteCase cases[] = {
      {"plain", "a.png", R"("a.png")"},
      {"quote and backslash", "C:\\a \"b\"", R"("C:\\a \"b\"")"},
      {"named controls", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"other controls", std::string("\x00\x01\x0b\x1f", 4), R"("\u0000\u0001\u000b\u001f")"},
      {"delete and slash stay", "\x7f/", "\"\x7f/\""},
      {"two, three and four bytes", "\xC3\xA9\xE6\xA3\xAE\xF0\x9F\x99\x82",
       "\"\xC3\xA9\xE6\xA3\xAE\xF0\x9F\x99\x82\""},
      {"U+FFFF and U+10FFFF", "\xEF\xBF\xBF\xF4\x8F\xBF\xBF", "\"\xEF\xBF\xBF\xF4\x8F\xBF\xBF\""},
      {"Latin-1 byte", "caf\xE9", R"("caf\ufffd")"},
      {"lone continuation", "\x80x", R"("\ufffdx")"},
      {"overlong slash", "\xC0\xAF", R"("\ufffd\ufffd")"},
      {"overlong three bytes", "\xE0\x80\xAF", R"("\ufffd\ufffd\ufffd")"},
      {"surrogate", "\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"truncated at the end", "a\xE6\xA3", R"("a\ufffd\ufffd")"},
      {"truncated before ASCII", "\xE6\xA3z", R"("\ufffd\ufffdz")"},
      {"bytes F5 and FF", "\xF5\xFF", R"("\ufffd\ufffd")"},
  };
  for (const QuoteCase& c : cases) EXPECT_EQ(QuoteJsonString(c.text), c.json) << c.name;
}

}  // namespace
