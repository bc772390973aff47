#include "platform/threads.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace bq::platform {
namespace {
void* trampoline(void* data) {
  (*static_cast<const std::function<void()>*>(data))();
  return nullptr;
}
}  // namespace

bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread;
  int created = pthread_create(&thread, &attributes, trampoline, const_cast<std::function<void()>*>(&work));
  pthread_attr_destroy(&attributes);
  if (created != 0) return false;
  pthread_join(thread, nullptr);
  return true;
}

namespace {
long futex(const std::atomic<std::uint32_t>& word, int operation, std::uint32_t value) {
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  return ::syscall(SYS_futex, reinterpret_cast<const std::uint32_t*>(&word), operation, value, nullptr, nullptr, 0);
}
}  // namespace

void wait_while_equal(const std::atomic<std::uint32_t>& word, std::uint32_t value) {
  if (word.load() != value) return;
  futex(word, FUTEX_WAIT_PRIVATE, value);
}

void wake_waiters(const std::atomic<std::uint32_t>& word, int count) {
  futex(word, FUTEX_WAKE_PRIVATE, count > 0 ? static_cast<std::uint32_t>(count) : static_cast<std::uint32_t>(INT_MAX));
}

}  // namespace bq::platform
