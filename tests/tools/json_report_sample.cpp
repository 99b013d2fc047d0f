// Writes the sample run report's JSON to standard output, byte for byte, for
// check_json_report.py to read with a real JSON parser.
#include <cstdio>
#include <string>

#include "output/json_report.h"
#include "support/report_fixture.h"

int main() {
  const std::string json = FormatJsonReport(SampleRunReport());
  return std::fwrite(json.data(), 1, json.size(), stdout) == json.size() && std::fflush(stdout) == 0
             ? 0
             : 1;
}
