#include "output/file_commit.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "output/file_access.h"
#include "output/platform.h"

// A commit of two files or more first writes a record into every folder it
// touches: the targets, their temporaries (with the identity each temporary
// has, which its target has once it is in place) and the second names the
// replaced files get. From any point of a commit killed part way, the record
// and the files themselves tell how to end it: renames go on in order (each
// replaced file first kept under its second name) until every target is its
// temporary, or, when that cannot be done, every replaced file goes back.
// Temporaries go only after an undo and second names only after the last
// rename, so either way can always be taken again from where it stopped.

namespace {

constexpr std::string_view kRecordStart = "quarvel commit\n";
constexpr std::string_view kRecordEnd = "end\n";
constexpr const char* kRecordSuffix = ".commit";

struct CommitEntry {
  std::string target;
  std::string temporary;
  std::string temporaryId;
  std::string backup;  // none for a file that did not exist, or the commit's last
  bool created = false;
};

struct CommitRecord {
  std::vector<std::string> copies;
  std::vector<CommitEntry> entries;
};

struct FolderLocks {
  std::vector<std::string> folders;  // normal paths, sorted
  std::vector<PlatformFile> locks;
};

std::string Field(const std::string& text) { return std::to_string(text.size()) + ":" + text; }

std::string RecordText(const CommitRecord& record) {
  std::string text(kRecordStart);
  for (const std::string& copy : record.copies) text += "copy " + Field(copy) + "\n";
  for (const CommitEntry& e : record.entries)
    text += std::string("file ") + (e.created ? "1 " : "0 ") + Field(e.target) + " " +
            Field(e.temporary) + " " + Field(e.temporaryId) + " " + Field(e.backup) + "\n";
  return text + std::string(kRecordEnd);
}

bool Take(std::string_view& text, std::string_view word) {
  if (!text.starts_with(word)) return false;
  text.remove_prefix(word.size());
  return true;
}

bool TakeField(std::string_view& text, std::string& field) {
  size_t length = 0;
  size_t i = 0;
  for (; i < text.size() && i < 9 && text[i] >= '0' && text[i] <= '9'; ++i)
    length = length * 10 + static_cast<size_t>(text[i] - '0');
  if (i == 0 || i >= text.size() || text[i] != ':' || text.size() - i - 1 < length) return false;
  field = std::string(text.substr(i + 1, length));
  text.remove_prefix(i + 1 + length);
  return true;
}

bool TakeEntry(std::string_view& text, CommitEntry& e) {
  if (text.size() < 2 || (text[0] != '0' && text[0] != '1') || text[1] != ' ') return false;
  e.created = text[0] == '1';
  text.remove_prefix(2);
  return TakeField(text, e.target) && Take(text, " ") && TakeField(text, e.temporary) &&
         Take(text, " ") && TakeField(text, e.temporaryId) && Take(text, " ") &&
         TakeField(text, e.backup) && Take(text, "\n");
}

// False for a record cut short: its run was killed while writing records,
// before any file was renamed.
bool ParseRecord(std::string_view text, CommitRecord& record) {
  if (!Take(text, kRecordStart)) return false;
  std::string copy;
  while (Take(text, "copy ")) {
    if (!TakeField(text, copy) || !Take(text, "\n")) return false;
    record.copies.push_back(copy);
  }
  CommitEntry entry;
  while (Take(text, "file ")) {
    if (!TakeEntry(text, entry)) return false;
    record.entries.push_back(entry);
  }
  return text == kRecordEnd && !record.entries.empty();
}

std::string IdentityOf(const std::string& path) {
  std::string identity;
  bool device = false;
  if (!PathExists(path) || !GetFileIdentity(path, identity, device)) return {};
  return identity.starts_with("id:") ? identity : std::string();
}

bool InPlace(const CommitEntry& e) {
  const std::string id = IdentityOf(e.target);
  return !id.empty() && id == e.temporaryId;
}

// One target forward: its old file kept under the second name (a hard link,
// or moved aside where there are none), then the temporary renamed over it.
// Only a regular file is ever moved aside: whatever else took the name since
// it was staged refuses the rename itself.
bool AdvanceEntry(const CommitEntry& e, CommitFaults* faults, std::string* reason) {
  if (InPlace(e)) return true;
  if (IdentityOf(e.temporary) != e.temporaryId || e.temporaryId.empty()) {
    if (reason != nullptr) *reason = "staged file lost";
    return false;
  }
  if (!e.backup.empty() && !PathExists(e.backup) && IsRegularFileAt(e.target) &&
      !LinkPath(e.target, e.backup, faults) && !RenamePath(e.target, e.backup, faults, reason))
    return false;
  return RenamePath(e.temporary, e.target, faults, reason);
}

// Every replaced file back, last first; what the commit created removed.
// False when a replaced file could not be put back: its second name and the
// record stay for a later recovery.
bool UndoEntries(const std::vector<CommitEntry>& entries, CommitFaults* faults) {
  bool restored = true;
  for (auto i = entries.size(); i-- > 0;) {
    const CommitEntry& e = entries[i];
    const bool placed = InPlace(e);
    // A second name of the target itself (nothing renamed yet) changes nothing.
    if (!e.backup.empty() && PathExists(e.backup))
      restored = RenamePath(e.backup, e.target, faults) && restored;
    else if (placed && e.created)
      RemovePath(e.target);
  }
  if (!restored) return false;
  for (const CommitEntry& e : entries)
    if (!e.temporaryId.empty() && IdentityOf(e.temporary) == e.temporaryId) RemovePath(e.temporary);
  return true;
}

void RemoveBackups(const std::vector<CommitEntry>& entries) {
  for (const CommitEntry& e : entries)
    if (!e.backup.empty()) RemovePath(e.backup);
}

bool Holds(const FolderLocks& locks, const std::string& folder) {
  return std::binary_search(locks.folders.begin(), locks.folders.end(), folder);
}

void Unlock(FolderLocks& locks) {
  for (PlatformFile& lock : locks.locks) CloseFile(lock);
  locks = {};
}

std::vector<std::string> FoldersOf(const CommitRecord& record) {
  std::vector<std::string> folders;
  for (const std::string& copy : record.copies) folders.push_back(NormalPath(FolderOfPath(copy)));
  for (const CommitEntry& e : record.entries) folders.push_back(NormalPath(FolderOfPath(e.target)));
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  return folders;
}

// The folders of a record that `held` lacks, taken without waiting: false
// (none kept) when a live run holds one of them.
bool LockOthers(const CommitRecord& record, const FolderLocks& held, FolderLocks& taken) {
  for (const std::string& folder : FoldersOf(record)) {
    if (Holds(held, folder)) continue;
    PlatformFile lock;
    if (!LockFolder(folder, false, lock)) {
      Unlock(taken);
      return false;
    }
    taken.folders.push_back(folder);
    taken.locks.push_back(lock);
  }
  return true;
}

// Settles the interrupted commit recorded at `path`.
void SettleRecord(const std::string& path, const FolderLocks& held, RecoveryReport& report) {
  std::optional<std::vector<uint8_t>> bytes;
  LoadWholeFile(path, bytes);
  CommitRecord record;
  if (!bytes ||
      !ParseRecord(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                   record)) {
    RemovePath(path);
    return;
  }
  FolderLocks taken;
  if (!LockOthers(record, held, taken)) {
    ++report.unsettled;
    return;
  }
  bool finished = true;
  for (const CommitEntry& e : record.entries)
    if (finished && !AdvanceEntry(e, nullptr, nullptr)) finished = false;
  if (!finished && !UndoEntries(record.entries, nullptr)) {
    ++report.unsettled;
    Unlock(taken);
    return;
  }
  ++(finished ? report.finished : report.undone);
  RemoveBackups(record.entries);
  for (const std::string& copy : record.copies) RemovePath(copy);
  RemovePath(path);
  Unlock(taken);
}

// Every record of `folder` settled, then what no live run holds removed.
void SettleFolder(const std::string& folder, const FolderLocks& held, RecoveryReport& report) {
  for (const std::string& path : ListLeftovers(folder))
    if (path.ends_with(kRecordSuffix)) SettleRecord(path, held, report);
  for (const std::string& path : ListLeftovers(folder))
    if (!path.ends_with(kRecordSuffix) && RemoveUnheldLeftover(path)) ++report.removed;
}

// Locks the folders of every target, in the order of their normal names so
// that two runs never wait for each other, and settles what killed runs left
// in them.
void LockTargetFolders(const std::vector<StagedFile>& files, FolderLocks& locks) {
  for (const StagedFile& staged : files)
    if (!staged.device) locks.folders.push_back(NormalPath(FolderOfPath(staged.target)));
  std::sort(locks.folders.begin(), locks.folders.end());
  locks.folders.erase(std::unique(locks.folders.begin(), locks.folders.end()), locks.folders.end());
  for (const std::string& folder : locks.folders) {
    PlatformFile lock;
    LockFolder(folder, true, lock);
    locks.locks.push_back(lock);
  }
  RecoveryReport ignored;
  for (const std::string& folder : locks.folders) SettleFolder(folder, locks, ignored);
}

// The entries of the regular files, each but the last with a second name
// waiting for the file it will replace.
std::vector<CommitEntry> PlanEntries(const std::vector<StagedFile>& files) {
  std::vector<CommitEntry> entries;
  for (const StagedFile& staged : files) {
    if (staged.device) continue;
    CommitEntry e;
    e.target = staged.target;
    e.temporary = staged.temporary;
    e.temporaryId = IdentityOf(staged.temporary);
    e.created = !PathExists(staged.target);
    if (!e.created) e.backup = FreshNameBeside(staged.target, "");
    entries.push_back(e);
  }
  if (!entries.empty()) entries.back().backup.clear();
  return entries;
}

// The record in every folder of the commit; none for a single file, whose
// one rename is all or nothing. A record that cannot be written costs only
// the recovery after a kill.
std::vector<std::string> WriteRecords(const std::vector<CommitEntry>& entries,
                                      const FolderLocks& locks) {
  CommitRecord record;
  record.entries = entries;
  if (entries.size() < 2) return {};
  for (const std::string& folder : locks.folders) {
    const std::string name = FreshNameBeside(PathInFolder(folder, "x"), kRecordSuffix);
    if (!name.empty()) record.copies.push_back(name);
  }
  const std::string text = RecordText(record);
  std::vector<std::string> written;
  for (const std::string& copy : record.copies) {
    PlatformFile file;
    if (!CreateNewFile(copy, file)) continue;
    written.push_back(copy);
    WriteFileAt(file, 0, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    CloseFile(file);
  }
  return written;
}

// Puts the files in place in order; the index of the first that could not
// be, or -1. `entry` counts the regular files.
int32_t PutInPlace(FileStaging& staging, std::vector<CommitEntry>& entries, std::string* reason,
                   size_t& placed) {
  size_t entry = 0;
  for (size_t i = 0; i < staging.files.size(); ++i) {
    StagedFile& staged = staging.files[i];
    if (staged.device) {
      if (WriteStagedDevice(staged) == 0) continue;
      if (reason != nullptr) *reason = staged.reason;
      return static_cast<int32_t>(i);
    }
    if (!AdvanceEntry(entries[entry], staging.faults, reason)) return static_cast<int32_t>(i);
    staged.temporary.clear();
    ReleaseStagedHold(staged);
    placed = ++entry;
  }
  return -1;
}

}  // namespace

RecoveryReport RecoverFolder(const std::string& folder) {
  RecoveryReport report;
  FolderLocks locks;
  locks.folders.push_back(NormalPath(folder));
  PlatformFile lock;
  LockFolder(locks.folders.front(), true, lock);
  locks.locks.push_back(lock);
  SettleFolder(locks.folders.front(), locks, report);
  Unlock(locks);
  return report;
}

int32_t CommitStaging(FileStaging& staging, std::string* reason) {
  if (staging.files.empty()) return -1;
  FolderLocks locks;
  LockTargetFolders(staging.files, locks);
  const int32_t held = HoldInterrupts();
  std::vector<CommitEntry> entries = PlanEntries(staging.files);
  const std::vector<std::string> records = WriteRecords(entries, locks);
  size_t placed = 0;
  const int32_t failed = PutInPlace(staging, entries, reason, placed);
  // A failure part way puts back what the earlier ones replaced, so the set
  // of files stays the old one (a device's bytes excepted).
  bool settled = true;
  if (failed >= 0) {
    entries.resize(std::min(entries.size(), placed + 1));
    settled = UndoEntries(entries, staging.faults);
  }
  if (settled) {
    RemoveBackups(entries);
    for (const std::string& record : records) RemovePath(record);
  }
  DiscardStaging(staging);
  ReleaseInterrupts(held);
  Unlock(locks);
  return failed;
}
