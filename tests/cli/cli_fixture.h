#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_runner.h"
#include "support/test_files.h"

// A private home and data folder per test, and tarnwick-cli run inside them.
class CliTest : public testing::Test {
 protected:
  CliTest() {
    env_.home = dir_ / "home";
    env_.xdgData = dir_ / "home/.local/share";
    std::filesystem::create_directories(env_.home);
  }

  CliResult run(const std::vector<std::string>& args, const std::string& input = "") {
    return runCli(args, env_, input);
  }

  bool indexFileExists() const { return std::filesystem::exists(env_.indexPath()); }

  // No index.sqlite nor its companions in the data folder.
  bool noPlainIndexFiles() const {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      if (std::filesystem::exists(env_.indexPath() + suffix)) return false;
    }
    return true;
  }

  TempDir dir_;
  CliEnvironment env_;
};

// Exactly one line on standard error, starting with the tool's name.
inline testing::AssertionResult isOneErrorLine(const std::string& err) {
  if (err.rfind("tarnwick-cli: ", 0) != 0) return testing::AssertionFailure() << "no prefix: " << err;
  if (err.empty() || err.back() != '\n' || err.find('\n') != err.size() - 1) {
    return testing::AssertionFailure() << "not one line: " << err;
  }
  return testing::AssertionSuccess();
}

// The pieces of `text` ended by `end` (the last one may lack it).
inline std::vector<std::string> lines(const std::string& text, char end = '\n') {
  std::vector<std::string> out;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line, end)) out.push_back(line);
  return out;
}
