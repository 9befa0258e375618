/*
 * Derives the per-user folders and the index database path from environment variables, recomputing
 * them on each call.
 */
#include "platform/env.h"

#include <cstdlib>
#include <pwd.h>
#include <thread>
#include <unistd.h>

#include "platform/fs.h"

namespace {

constexpr const char* kAppFolderName = "Tarnwick";
constexpr const char* kIndexFileName = "index.sqlite";

}  // namespace

// An unset variable and an empty one both give an empty string.
NativeString environmentVariable(const char* name) {
  const char* value = std::getenv(name);
  return value ? NativeString(value) : NativeString();
}

NativeString homeFolder() {
  NativeString home = environmentVariable("HOME");
  if (!home.empty()) return home;
  // No HOME: fall back to the password database, as shells do.
  if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir) return pw->pw_dir;
  return NativeString();
}

NativeString dataFolder() {
  // XDG: a relative XDG_DATA_HOME is invalid and must be ignored.
  const NativeString xdg = environmentVariable("XDG_DATA_HOME");
  // With XDG_DATA_HOME=/data this gives /data/Tarnwick; an unset, empty or relative value falls
  // through to .local/share under the home folder.
  if (!xdg.empty() && xdg.front() == '/') return joinPath(xdg, kAppFolderName);
  return joinPath(joinPath(homeFolder(), ".local/share"), kAppFolderName);
}

bool ensureDataFolder() { return createDirectories(dataFolder(), /*privateMode=*/true); }

NativeString indexDatabasePath() { return joinPath(dataFolder(), kIndexFileName); }

bool isElevated() { return geteuid() == 0; }

// May be 0 when the count cannot be determined.
unsigned processorCount() { return std::thread::hardware_concurrency(); }
