#pragma once
// Helpers for the service tests that run the queue, executor and servant in
// the test's own process: captured standard output.
#include <iostream>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>

namespace servicetest {

// Swaps std::cout's buffer for a locked one for the lifetime of the object,
// so that lines printed from several threads are collected whole.
class CapturedStdout : private std::streambuf {
 public:
  CapturedStdout() : previous_(std::cout.rdbuf(this)) {}
  ~CapturedStdout() override { std::cout.rdbuf(previous_); }
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;

  std::string text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    text_.clear();
  }

 private:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    std::lock_guard<std::mutex> lock(mutex_);
    text_.push_back(traits_type::to_char_type(c));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard<std::mutex> lock(mutex_);
    text_.append(s, static_cast<size_t>(n));
    return n;
  }

  std::streambuf* previous_;
  mutable std::mutex mutex_;
  std::string text_;
};

}  // namespace servicetest
