#pragma once

// Test seams, one shape for every service. A service whose calls a test may
// replace keeps them in a table: a struct whose members are those functions
// (or values), each defaulting to the real one, and a function returning
// the live table (fileReadSeam(), privateFileSeam(), ...). The service reads
// the live table where it makes the call; only tests write it, through
// ScopedSeam. A table is swapped only while no other thread uses its
// service.

#include <utility>

// Puts `replacement` in as the live table `live` for the scope, and the
// table it replaced back when it goes. Scopes nest.
template <typename Seam>
class ScopedSeam {
 public:
  ScopedSeam(Seam& live, Seam replacement) : live_(live), saved_(std::exchange(live, std::move(replacement))) {}
  ~ScopedSeam() { live_ = std::move(saved_); }
  ScopedSeam(const ScopedSeam&) = delete;
  ScopedSeam& operator=(const ScopedSeam&) = delete;

 private:
  Seam& live_;
  Seam saved_;
};
