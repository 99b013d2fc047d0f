// Independent pieces of one computation run side by side on std::thread
// workers, their results left where each piece writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// task(k) once for every k below count: task 0 on this thread, the others on
// workers of their own, up to threads - 1 of them (the rest on this thread,
// after task 0, as are those no worker could be started for). Returns once
// every task has ended; the first exception any task threw is then thrown
// again here.
void RunTasks(size_t count, int32_t threads, const std::function<void(size_t)>& task);

// The workers a computation may use: `jobs` when above 0, else one a core.
int32_t WorkersFor(int32_t jobs);
