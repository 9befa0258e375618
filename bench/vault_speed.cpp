// Times the vault's setup, lock and unlock of an index of a given size, with
// the peak memory each takes, against the floor of reading and writing a
// file of that size, and the key derivation's own time and memory.
//
//   vault_speed WORKDIR SIZE_MB [RUNS]
//
// The data folder (XDG_DATA_HOME) must lie inside WORKDIR: the tool deletes
// and replaces the index and vault files there and refuses to run on any
// other data folder. A source index of about SIZE_MB is built once as
// WORKDIR/source-SIZEmb.sqlite (file records with generated text, written
// through Database like a scan writes them) and copied into the data folder
// before each run.
//
// Per run: one Argon2id derivation with the vault's parameters, the index
// check alone (SQLite's quick_check, which setup and lock run beside the
// encryption), then setup, lock and unlock (in a fresh Vault, as a new
// process would). Right before each operation its floor is taken: the file
// it reads (the index, or the vault file for unlock) read and written as a
// new file in 1 MiB pieces, then flushed, in the same state of the page
// cache: the disk work the operation does at least once. Peak memory is the
// process's high-water mark of resident memory during each step (reset
// before it through /proc/self/clear_refs), less what was resident before
// it. Output, tab-separated, medians over the runs:
//   size_mb  MB
//   kdf      seconds  peak_mb                          (Argon2id, vault parameters)
//   check    seconds                                   (quick_check of the index)
//   delete   seconds                                   (deleting the floor's copy of the index)
//   OP       seconds  peak_mb  derivations  floor_s    (OP: setup, lock, unlock)
//   cleanup  seconds                                   (after a lock: the index's space given back, the vault it replaced deleted)
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "index/database.h"
#include "index/file_record.h"
#include "platform/env.h"
#include "vault/crypto.h"
#include "vault/index_check.h"
#include "vault/key_derivation.h"
#include "vault/vault.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kWords[] = {
    "report",  "budget",   "notes",    "draft",    "final",    "meeting",  "invoice",  "summary", "project",
    "design",  "holiday",  "photo",    "scan",     "letter",   "contract", "plan",     "review",  "data",
    "backup",  "archive",  "music",    "lecture",  "thesis",   "recipe",   "travel",   "tax",     "family",
    "garden",  "kernel",   "compiler", "library",  "network",  "memory",   "storage",  "window",  "server",
    "request", "response", "customer", "payment",  "account",  "market",   "science",  "history", "energy"};

uint64_t g_rng = 0x2545F4914F6CDD1Dull;

uint64_t next() {
  g_rng ^= g_rng << 13;
  g_rng ^= g_rng >> 7;
  g_rng ^= g_rng << 17;
  return g_rng;
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int64_t fileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Text with a long tail of distinct terms (words with numbers), so the
// full-text index grows as it does for real documents.
std::string text(size_t bytes) {
  std::string s;
  s.reserve(bytes + 32);
  while (s.size() < bytes) {
    s += kWords[next() % (sizeof kWords / sizeof kWords[0])];
    if (next() % 3 == 0) s += std::to_string(next() % 200000);
    s += ' ';
  }
  return s;
}

// The size of the database as its pages count it, the log included.
int64_t databaseBytes(sqlite3* db) {
  int64_t pages = 0;
  int64_t pageSize = 0;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
    pages = sqlite3_column_int64(stmt, 0);
  }
  sqlite3_finalize(stmt);
  stmt = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
    pageSize = sqlite3_column_int64(stmt, 0);
  }
  sqlite3_finalize(stmt);
  return pages * pageSize;
}

bool buildSource(const std::string& path, int64_t targetBytes) {
  for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
  Database db;
  if (!db.open(path)) return false;
  int64_t id = 0;
  while (databaseBytes(db.writerHandle()) < targetBytes) {
    if (!db.begin()) return false;
    for (int i = 0; i < 100; ++i, ++id) {
      FileRecord record;
      record.parent = "/home/user/Documents/" + std::string(kWords[id % 45]) + "_" + std::to_string(id / 500);
      record.name = std::string(kWords[next() % 45]) + "_" + std::to_string(id) + ".txt";
      record.path = record.parent + "/" + record.name;
      record.ext = "txt";
      record.kind = "text";
      record.content = text(2000 + next() % 12000);
      record.size = static_cast<int64_t>(record.content.size());
      record.modified = 1700000000 + id;
      if (!db.upsert(record)) return false;
    }
    if (!db.commit()) return false;
  }
  db.close();
  return fileSize(path) > 0;
}

// Reads `from` and writes it as `to` a piece at a time, then flushes: the
// floor of one operation, which reads one file of the index's size and
// writes another.
bool copyFlushed(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::vector<char> buffer(size_t{1} << 20);
  bool ok = in >= 0 && out >= 0;
  while (ok) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < got;) {
      const ssize_t put = ::write(out, buffer.data() + done, static_cast<size_t>(got - done));
      ok = put > 0;
      done += put > 0 ? put : 0;
    }
  }
  ok = ok && ::fsync(out) == 0;
  if (in >= 0) ::close(in);
  if (out >= 0) ::close(out);
  return ok;
}

// A value from /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when absent.
int64_t statusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::atoll(line.c_str() + prefix.size());
  }
  return -1;
}

// Measures the peak resident memory of a step above what was resident
// before it.
class PeakMemory {
 public:
  PeakMemory() {
    // "5" resets the high-water mark to the present resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
    before_ = statusKib("VmRSS");
  }
  double megabytes() const { return static_cast<double>(statusKib("VmHWM") - before_) / 1024.0; }

 private:
  int64_t before_ = 0;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Step {
  std::vector<double> seconds;
  std::vector<double> peakMb;
  std::vector<double> floors;
};

void printStep(const char* name, const Step& step, int derivations) {
  std::printf("%s\t%.3f\t%.1f\t%d\t%.3f\n", name, median(step.seconds), median(step.peakMb), derivations,
              median(step.floors));
}

// The floor of an operation that reads `path`: a copy of it written and
// flushed beside it, then deleted. Seconds, or a negative number on failure.
// The deletion's own time goes to `deletions` when given: on a file system
// that discards freed blocks as it frees them it is no small part of a lock,
// which deletes the plain index (its space given back, with the vault it
// replaced deleted, once the vault is locked).
double floorOf(const std::string& path, std::vector<double>* deletions = nullptr) {
  const std::string copy = path + ".floor";
  const auto start = Clock::now();
  const bool copied = copyFlushed(path, copy);
  const double seconds = secondsSince(start);
  const auto deleting = Clock::now();
  ::unlink(copy.c_str());
  if (copied && deletions != nullptr) deletions->push_back(secondsSince(deleting));
  return copied ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: vault_speed WORKDIR SIZE_MB [RUNS]\n");
    return 64;
  }
  const std::string work = argv[1];
  const int64_t sizeMb = std::atoll(argv[2]);
  const int runs = argc == 4 ? std::max(1, std::atoi(argv[3])) : 3;
  const std::string data = dataFolder();
  if (work.empty() || work[0] != '/' || data.rfind(work + "/", 0) != 0) {
    std::fprintf(stderr, "vault_speed: the data folder %s is not inside %s; set XDG_DATA_HOME there\n", data.c_str(),
                 work.c_str());
    return 64;
  }

  const std::string source = work + "/source-" + std::to_string(sizeMb) + "mb.sqlite";
  if (fileSize(source) < (sizeMb << 20) * 9 / 10) {
    std::fprintf(stderr, "vault_speed: building a %lld MB index at %s\n", static_cast<long long>(sizeMb),
                 source.c_str());
    if (!buildSource(source, sizeMb << 20)) {
      std::fprintf(stderr, "vault_speed: cannot build %s\n", source.c_str());
      return 1;
    }
  }
  const int64_t bytes = fileSize(source);

  const std::string password = "correct horse battery staple";
  std::vector<double> checks;
  std::vector<double> deletions;
  std::vector<double> afterLock;  // the clean-up after a lock: the index's space, the replaced vault
  Step kdf;
  Step setup;
  Step lock;
  Step unlock;
  for (int run = 0; run < runs; ++run) {
    Vault vault;
    vault.reset();  // the files of the private data folder
    const std::string plain = vault.databasePath();

    if (!copyFlushed(source, plain)) {
      std::fprintf(stderr, "vault_speed: cannot copy the index to %s\n", plain.c_str());
      return 1;
    }

    {
      const std::vector<uint8_t> salt = randomBytes(16);
      std::vector<uint8_t> key(kCryptoKeyBytes);
      const PeakMemory peak;
      const auto start = Clock::now();
      const bool derived = deriveKeyArgon2id(password, salt, vaultKdfParameters(), key);
      kdf.seconds.push_back(secondsSince(start));
      kdf.peakMb.push_back(peak.megabytes());
      if (!derived) {
        std::fprintf(stderr, "vault_speed: key derivation failed\n");
        return 1;
      }
    }

    const auto start = Clock::now();
    if (prepareIndexForLocking(plain) != IndexCheck::kIndex) {
      std::fprintf(stderr, "vault_speed: %s does not pass the index check\n", plain.c_str());
      return 1;
    }
    checks.push_back(secondsSince(start));

    const auto timed = [&deletions](Step& step, const std::string& reads, const auto& operation) {
      step.floors.push_back(floorOf(reads, &deletions));
      const PeakMemory peak;
      const auto begin = Clock::now();
      const int rc = operation();
      step.seconds.push_back(secondsSince(begin));
      step.peakMb.push_back(peak.megabytes());
      return rc;
    };
    int rc = timed(setup, plain, [&] { return vault.setup(password); });
    if (rc != kVaultOk) {
      std::fprintf(stderr, "vault_speed: setup gave %d: %s\n", rc, vaultProblemText(vault.problem()));
      return 1;
    }
    rc = timed(lock, plain, [&] { return vault.lock(); });
    if (rc != kVaultOk) {
      std::fprintf(stderr, "vault_speed: lock gave %d: %s\n", rc, vaultProblemText(vault.problem()));
      return 1;
    }
    {
      const auto begin = Clock::now();
      if (!vault.takeLockCleanup().run()) {
        std::fprintf(stderr, "vault_speed: the clean-up after the lock failed\n");
        return 1;
      }
      afterLock.push_back(secondsSince(begin));
    }
    Vault fresh;  // a new process's view: no key held
    rc = timed(unlock, vault.vaultPath(), [&] { return fresh.unlock(password); });
    if (rc != kVaultOk || fileSize(plain) != bytes) {
      std::fprintf(stderr, "vault_speed: unlock gave %d (index %lld of %lld bytes)\n", rc,
                   static_cast<long long>(fileSize(plain)), static_cast<long long>(bytes));
      return 1;
    }
  }
  Vault().reset();

  std::printf("size_mb\t%.1f\n", static_cast<double>(bytes) / (1 << 20));
  std::printf("kdf\t%.3f\t%.1f\n", median(kdf.seconds), median(kdf.peakMb));
  std::printf("check\t%.3f\n", median(checks));
  std::printf("delete\t%.3f\n", median(deletions));
  // Setup and unlock derive the key once; lock uses the key it holds.
  printStep("setup", setup, 1);
  printStep("lock", lock, 0);
  std::printf("cleanup\t%.3f\n", median(afterLock));
  printStep("unlock", unlock, 1);
  return 0;
}
