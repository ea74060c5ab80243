#pragma once
// Helpers for the service tests that run the queue, executor and servant in
// the test's own process: fake host functions and captured standard output.
#include <iostream>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>

#include "base/HostApi.h"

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

// Saves the host function pointers the executor uses and restores them.
class HostPointers {
 public:
  HostPointers()
      : start_(simStartSimulation),
        stop_(simStopSimulation),
        pause_(simPauseSimulation),
        load_(simLoadScene),
        time_(simGetSimulationTime),
        step_(simGetSimulationTimeStep),
        handle_(simGetObjectHandle) {}
  ~HostPointers() {
    simStartSimulation = start_;
    simStopSimulation = stop_;
    simPauseSimulation = pause_;
    simLoadScene = load_;
    simGetSimulationTime = time_;
    simGetSimulationTimeStep = step_;
    simGetObjectHandle = handle_;
  }

 private:
  simStartSimulation_t start_;
  simStopSimulation_t stop_;
  simPauseSimulation_t pause_;
  simLoadScene_t load_;
  simGetSimulationTime_t time_;
  simGetSimulationTimeStep_t step_;
  simGetObjectHandle_t handle_;
};

}  // namespace servicetest
