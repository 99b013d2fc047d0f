// What became of one write: every writer and every output of the run answers
// with this, so the sequence of outputs reads one shape.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

enum class WriteStatus {
  Written,
  Declined,  // the overwrite question was answered no (or not at all)
  Failed,
};

// Why a write failed. The values are the file layer's own codes, which the cell
// file's message still quotes.
enum class WriteFailure : int32_t {
  CannotWrite = -1,  // cannot create, write or rename; or text left incomplete
  ShortWrite = -2,   // fewer bytes reached the file than were given
};

struct WriteResult {
  WriteStatus status = WriteStatus::Written;
  WriteFailure failure = WriteFailure::CannotWrite;  // read only when Failed
  std::string message;  // when Failed: the run's closing message, once an output has named it
  std::string reason;   // when Failed: the system's words for the cause, when it gave any
};

inline WriteResult Written() { return {}; }

inline WriteResult Declined() { return {WriteStatus::Declined, WriteFailure::CannotWrite, {}, {}}; }

inline WriteResult Failed(WriteFailure failure, std::string message = {}) {
  return {WriteStatus::Failed, failure, std::move(message), {}};
}

// A failure given the message that says which output failed; other results unchanged.
inline WriteResult Explained(WriteResult result, std::string message) {
  if (result.status == WriteStatus::Failed) result.message = std::move(message);
  return result;
}

// The code a failure message quotes: -1 or -2.
inline int32_t FailureCode(const WriteResult& result) {
  return static_cast<int32_t>(result.failure);
}
