/*
 * Spreads indexed tasks over threads, each task with its own exception slot so no lock is needed,
 * and rethrows only after joining.
 */
#include "output/worker_tasks.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

void RunTasks(size_t count, int32_t threads, const std::function<void(size_t)>& task) {
  std::vector<std::exception_ptr> errors(count);
  const auto guarded = [&](size_t k) {
    try {
      task(k);
    } catch (...) {
      errors[k] = std::current_exception();
    }
  };
  std::vector<std::thread> workers;
  std::vector<size_t> unstarted;
  // Reserving now keeps later insertions from reallocating and throwing while threads run;
  // destroying a joinable thread terminates the program.
  workers.reserve(count);
  unstarted.reserve(count);
  // Count 5 and threads 3 give 3: workers take 1 and 2, this thread 0, 3 and 4.
  const auto started = std::min(count, static_cast<size_t>(std::max(1, threads)));
  for (size_t k = started; k < count; ++k) unstarted.push_back(k);
  for (size_t k = 1; k < started; ++k) {
    try {
      workers.emplace_back(guarded, k);
    } catch (const std::system_error&) {
      unstarted.push_back(k);
    }
  }
  if (count > 0) guarded(0);
  for (const size_t k : unstarted) guarded(k);
  for (std::thread& worker : workers) worker.join();
  // The lowest failing index wins, whichever failed first.
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
}

int32_t WorkersFor(int32_t jobs) {
  if (jobs > 0) return jobs;
  // hardware_concurrency returns 0 when the number is unknown.
  return static_cast<int32_t>(std::max(1U, std::thread::hardware_concurrency()));
}
