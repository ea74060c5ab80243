#pragma once
// A buffer that the host handed out, handed back exactly once.

namespace quillon {

// Released with simReleaseBuffer by release() or, at the latest, when the
// holder goes out of scope (whatever path leaves it).
class HostBuffer {
 public:
  explicit HostBuffer(void* buffer) : buffer_(static_cast<char*>(buffer)) {}
  ~HostBuffer() { release(); }
  HostBuffer(const HostBuffer&) = delete;
  HostBuffer& operator=(const HostBuffer&) = delete;
  char* get() const { return buffer_; }
  const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(buffer_); }
  const float* floats() const { return reinterpret_cast<const float*>(buffer_); }
  // Releases the buffer now, where the order of releases matters.
  void release();

 private:
  char* buffer_;
};

}  // namespace quillon
