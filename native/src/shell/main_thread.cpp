/*
 * Hands work to the thread that owns GLib's default main context: a caller already there runs it
 * inline, while another thread's work goes to GLib as a heap copy, freed after one run.
 */
#include "shell/main_thread.h"

#include <future>

#include <glib.h>

namespace bq::shell {
namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_work(gpointer data) { delete static_cast<std::function<void()>*>(data); }

bool on_main() { return g_main_context_is_owner(g_main_context_default()); }

}  // namespace

void run_on_main(std::function<void()> work) {
  if (on_main()) {
    work();
    return;
  }
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(work)),
                             free_work);
}

void run_on_main_and_wait(const std::function<void()>& work) {
  if (on_main()) {
    work();
    return;
  }
  std::promise<void> done;
  run_on_main([&] {
    work();
    done.set_value();
  });
  // Blocks the caller, so it must not hold a lock that `work` needs.
  done.get_future().wait();
}

}  // namespace bq::shell
