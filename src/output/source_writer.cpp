#include "output/source_writer.h"

#include <cstdio>

#include "core/messages.h"
#include "output/platform.h"

namespace {

// CR LF everywhere, so the files are the same bytes on every platform.
constexpr const char* kLineBreak = "\r\n";

}  // namespace

std::string FormatSourceText(const uint8_t* data, int32_t length, int32_t sourceBits,
                             bool& complete) {
  // The line test compares a byte position with the element width in bits, so a
  // line holds eight elements in both modes: 8 bytes, or 16 bytes as 8 words.
  const bool wide = sourceBits != 8;
  const int64_t lineBytes = wide ? 16 : 8;
  const int64_t step = wide ? 2 : 1;
  std::string text;
  if (length > 0) text.reserve(static_cast<size_t>(length) / static_cast<size_t>(step) * 8 + 16);
  int64_t p = 0;
  char element[8];
  while (p < length) {
    if (p % lineBytes == 0) text += "\t\t";
    if (wide) {
      // An odd length leaves the last byte without a partner: it is written as
      // the low byte and the missing high byte counts as 0, never read.
      const unsigned low = data[p];
      const unsigned high = p + 1 < length ? data[p + 1] : 0u;
      std::snprintf(element, sizeof element, "0x%04x", low | (high << 8));
    } else {
      std::snprintf(element, sizeof element, "0x%02x", static_cast<unsigned>(data[p]));
    }
    text += element;
    p += step;
    if (p < length) text += ',';
    if (p % lineBytes == 0) text += kLineBreak;
  }
  text += kLineBreak;
  complete = p == length;
  return text;
}

WriteResult WriteSourceFile(Console& console, FileStaging& staging, bool confirmOverwrite,
                            int32_t sourceBits, const std::string& path, const uint8_t* data,
                            int32_t length) {
  if (confirmOverwrite) {
    PlatformFile file;
    if (OpenExistingForRead(path, file)) {
      CloseFile(file);
      PrintQuestion(console, FormatMessageText(console.language, MessageId::ConfirmReplaceSource,
                                               path.c_str()));
      // Only a run that begins with a lower-case "y" replaces the file; "Y" lies
      // outside the answer set and declines, unlike the byte-file question.
      char answer = 0;
      if (!ReadConsoleAnswer(console, AnswerFormat::YesNoRun, answer) || answer != 'y')
        return Declined();
    }
  }
  bool complete = false;
  const std::string text = FormatSourceText(data, length, sourceBits, complete);
  WriteResult result;
  const int32_t written = StageFile(staging, path, reinterpret_cast<const uint8_t*>(text.data()),
                                    text.size(), &result.reason);
  if (written != 0 || !complete) result.status = WriteStatus::Failed;
  return result;
}

WriteResult WriteSourceFile(Console& console, bool confirmOverwrite, int32_t sourceBits,
                            const std::string& path, const uint8_t* data, int32_t length) {
  FileStaging staging;
  WriteResult result =
      WriteSourceFile(console, staging, confirmOverwrite, sourceBits, path, data, length);
  // An odd word count fails but its text is written all the same.
  if (CommitStaging(staging) >= 0) return Failed(WriteFailure::CannotWrite);
  return result;
}
