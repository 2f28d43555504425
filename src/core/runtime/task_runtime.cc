/*
 * Starts the io thread after the members it uses exist, and joins both threads before those
 * members go.
 */
#include "core/runtime/task_runtime.h"

namespace tobrin::runtime {

TaskRuntime::TaskRuntime()
    : keep_running_(asio::make_work_guard(io_)), thread_([this] { io_.run(); }) {}

TaskRuntime::~TaskRuntime() {
  keep_running_.reset();
  io_.stop();
  thread_.join();
  blocking_.join();
}

}  // namespace tobrin::runtime
