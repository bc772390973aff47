#include "platform/threads.h"

#include <pthread.h>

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

}  // namespace bq::platform
