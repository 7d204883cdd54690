// The caller's record of a queued request, and the completion callback every request ends in.
//
// Ownership: the caller allocates the block (NewRequestBlock) and, when it gives one, the data
// buffer (NewRequestBuffer). A flow frees both in its last callback, a caller that waits frees
// them after the wait; the queue only keeps the pointer. The dispatcher reads only `data` and
// writes only `extra`; the callback writes `status`.
#pragma once

#include <cstddef>
#include <cstdint>

struct RequestBlock {
  void* data = nullptr;     // the request's buffer: the answer, or the data to send
  void* owner = nullptr;    // the window or object that queued the request
  void* context = nullptr;  // most flows: the RequestQueue the next step goes on
  int32_t status = 0;       // REQUEST_PENDING (100) while a waiting caller waits
  void* item = nullptr;     // the device item, logical-drive icon or small buffer of the flow
  void* extra = nullptr;    // a further object of the flow
};

// A typed look at a block's pointer fields: the one place where the untyped pointers a block
// carries become the types its request gives them (a request's buffer as bytes or as the record
// it holds, the ConfigImage of the device callbacks' context, the count byte of an item). The
// caller names the type its request puts there; a null block, or a null field, reads as null.
class RequestBlockView {
public:
  explicit RequestBlockView(const RequestBlock* block) : block_(block) {}

  uint8_t* Bytes() const { return Data<uint8_t>(); }
  template <typename T>
  T* Data() const {
    return As<T>(block_ != nullptr ? block_->data : nullptr);
  }
  template <typename T>
  T* Owner() const {
    return As<T>(block_ != nullptr ? block_->owner : nullptr);
  }
  template <typename T>
  T* Context() const {
    return As<T>(block_ != nullptr ? block_->context : nullptr);
  }
  template <typename T>
  T* Item() const {
    return As<T>(block_ != nullptr ? block_->item : nullptr);
  }
  template <typename T>
  T* Extra() const {
    return As<T>(block_ != nullptr ? block_->extra : nullptr);
  }
private:
  template <typename T>
  static T* As(void* field) {
    return static_cast<T*>(field);
  }

  const RequestBlock* block_;
};

// Called as callback(status, arg, block) inside a dispatcher pass, on the user-interface
// thread; its result is ignored. It may queue requests, wait and show windows, and must leave
// the slot alone.
using RequestCallback = int (*)(int32_t status, int32_t arg, RequestBlock* block);

// A zeroed block, and its release (null is fine).
RequestBlock* NewRequestBlock();
void FreeRequestBlock(RequestBlock* block);
// A zeroed buffer of `size` bytes for a block's `data` or `item`, and its release.
uint8_t* NewRequestBuffer(std::size_t size);
void FreeRequestBuffer(void* buffer);

// The data word: the little-endian signed 32-bit value at the start of the block's data, where
// the requests with one number of answer leave it. Reading a block without data gives 0;
// writing one does nothing.
int32_t ReadDataWord(const RequestBlock* block);
void WriteDataWord(RequestBlock* block, int32_t value);
