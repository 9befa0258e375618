/*
 * Turns a candidate's native strings into UTF-8 and fills in its metadata, letting a successful
 * stat replace what enumeration supplied.
 */
#include "scan/candidate_record.h"

#include "platform/file_read.h"
#include "scan/file_kinds.h"

FileRecord recordFromCandidate(const Candidate& candidate, bool& cloud) {
  FileRecord record;
  record.path = nativeToUtf8(candidate.path);
  record.name = nativeToUtf8(candidate.name);
  record.parent = nativeToUtf8(candidate.parent);
  record.ext = nativeToUtf8(candidate.ext);
  record.kind = std::string(fileKind(candidate.ext, candidate.path));
  record.size = candidate.size;
  record.modified = candidate.modified;
  record.created = candidate.created;
  // Assigned before the stat, so the caller gets a defined flag even when statFile fails or is not
  // needed.
  cloud = candidate.cloud;
  if (candidate.needsStat) {
    FileInfo info;
    if (statFile(candidate.path, info)) {  // else keep what enumeration knew
      record.size = info.size;
      record.modified = info.modified;
      record.created = info.created;
      cloud = info.cloud;
    }
  }
  return record;
}
