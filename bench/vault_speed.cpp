// Times the vault's setup, lock and unlock of an index of a given size, and
// the share that key derivation takes of them.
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
// Per run: the floor (the source index read into memory, written to a new
// file and flushed: the disk work every operation does at least once), one
// PBKDF2 derivation with the vault's iteration count, then setup, lock and
// unlock. Output, tab-separated, medians over the runs:
//   size_mb  MB
//   floor    seconds
//   kdf      seconds
//   OP       seconds  kdf_share  ratio_to_floor      (OP: setup, lock, unlock)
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

// Reads `from` whole, writes it as `to`, flushes: the floor of one operation.
bool copyFlushed(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool ok = done == bytes.size() && ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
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
  std::vector<double> floors, kdfs, setups, locks, unlocks;
  for (int run = 0; run < runs; ++run) {
    Vault vault;
    vault.reset();  // the six files of the private data folder
    const std::string plain = vault.databasePath();

    auto start = Clock::now();
    if (!copyFlushed(source, plain)) {
      std::fprintf(stderr, "vault_speed: cannot copy the index to %s\n", plain.c_str());
      return 1;
    }
    floors.push_back(secondsSince(start));

    const std::vector<uint8_t> salt = randomBytes(kVaultSaltBytes);
    std::vector<uint8_t> key;
    start = Clock::now();
    const bool derived = deriveKeyPbkdf2(password, salt, kVaultPbkdf2Iterations, key);
    kdfs.push_back(secondsSince(start));
    wipeBytes(key);
    if (!derived) {
      std::fprintf(stderr, "vault_speed: key derivation failed\n");
      return 1;
    }

    start = Clock::now();
    int rc = vault.setup(password);
    setups.push_back(secondsSince(start));
    if (rc != kVaultOk) {
      std::fprintf(stderr, "vault_speed: setup gave %d\n", rc);
      return 1;
    }
    start = Clock::now();
    rc = vault.lock();
    locks.push_back(secondsSince(start));
    if (rc != kVaultOk) {
      std::fprintf(stderr, "vault_speed: lock gave %d\n", rc);
      return 1;
    }
    Vault fresh;  // a new process's view: no key held
    start = Clock::now();
    rc = fresh.unlock(password);
    unlocks.push_back(secondsSince(start));
    if (rc != kVaultOk || fileSize(plain) != bytes) {
      std::fprintf(stderr, "vault_speed: unlock gave %d (index %lld of %lld bytes)\n", rc,
                   static_cast<long long>(fileSize(plain)), static_cast<long long>(bytes));
      return 1;
    }
  }
  Vault().reset();

  const double floor = median(floors);
  const double kdf = median(kdfs);
  std::printf("size_mb\t%.1f\n", static_cast<double>(bytes) / (1 << 20));
  std::printf("floor\t%.3f\n", floor);
  std::printf("kdf\t%.3f\n", kdf);
  // The derivation runs in setup and unlock; lock uses the key it holds.
  std::printf("setup\t%.3f\t%.3f\t%.2f\n", median(setups), kdf / median(setups), median(setups) / floor);
  std::printf("lock\t%.3f\t%.3f\t%.2f\n", median(locks), 0.0, median(locks) / floor);
  std::printf("unlock\t%.3f\t%.3f\t%.2f\n", median(unlocks), kdf / median(unlocks), median(unlocks) / floor);
  return 0;
}
