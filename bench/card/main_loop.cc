/*
 * Drives the default main context in blocking iterations, with a repeating timer to bound each
 * wait.
 */
#include "bench/card/main_loop.h"

#include <glib.h>

namespace tobrin::bench {

bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const guint tick = g_timeout_add(
      5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  // Asked afresh, so the condition may run again after answering true and must still hold.
  return done();
}

void spin_for(std::chrono::milliseconds time) {
  spin_until([] { return false; }, time);
}

}  // namespace tobrin::bench
