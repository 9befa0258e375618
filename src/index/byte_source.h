#pragma once

// Reading and writing the stored copies of in-memory indexes: values and
// arrays as raw bytes in the machine's byte order (little-endian on every
// system the program is built for), arrays led by their length.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

// Where a stored copy is read from, in order. Every read that asks for more
// than is left fails, and so do all after it.
class ByteSource {
 public:
  // `read` copies the next n bytes into its first argument, or passes over
  // them when it is null; `size` is how many bytes there are in all.
  ByteSource(std::function<bool(void*, size_t)> read, uint64_t size) : read_(std::move(read)), left_(size) {}
  explicit ByteSource(std::string_view bytes)
      : read_([bytes](void* into, size_t n) mutable {
          if (into != nullptr) std::memcpy(into, bytes.data(), n);
          bytes.remove_prefix(n);
          return true;
        }),
        left_(bytes.size()) {}

  bool ok() const { return ok_; }
  uint64_t left() const { return left_; }

  bool read(void* into, size_t n) {
    if (!ok_ || n > left_ || (n > 0 && !read_(into, n))) {
      ok_ = false;
      return false;
    }
    left_ -= n;
    return true;
  }
  template <typename T>
  T value() {
    static_assert(std::is_trivially_copyable_v<T>);
    T v{};
    read(&v, sizeof v);
    return v;
  }
  // Passes over a length-led array of `T` without reading it.
  template <typename T>
  bool skipArray() {
    const auto count = value<uint64_t>();
    if (!ok_ || count > left_ / sizeof(T)) {
      ok_ = false;
      return false;
    }
    return read(nullptr, static_cast<size_t>(count) * sizeof(T));
  }
  // A length-led array into a vector of trivially copyable items.
  template <typename Vector>
  bool array(Vector& v) {
    using T = typename Vector::value_type;
    const auto count = value<uint64_t>();
    if (!ok_ || count > left_ / sizeof(T)) {
      ok_ = false;
      return false;
    }
    v.resize(static_cast<size_t>(count));
    return read(v.data(), v.size() * sizeof(T));
  }

 private:
  std::function<bool(void*, size_t)> read_;
  uint64_t left_;
  bool ok_ = true;
};

// Where a stored copy is written to, in order: `write` takes the next n
// bytes, and a write that fails makes every later one do nothing.
class ByteSink {
 public:
  explicit ByteSink(std::function<bool(const char*, size_t)> write) : write_(std::move(write)) {}

  bool ok() const { return ok_; }

  void raw(const void* data, size_t n) {
    if (ok_ && n > 0) ok_ = write_(static_cast<const char*>(data), n);
  }
  template <typename T>
  void value(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    raw(&v, sizeof v);
  }
  template <typename Vector>
  void array(const Vector& v) {
    value<uint64_t>(v.size());
    raw(v.data(), v.size() * sizeof(typename Vector::value_type));
  }

 private:
  std::function<bool(const char*, size_t)> write_;
  bool ok_ = true;
};
