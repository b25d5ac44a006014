#pragma once
// Work on many items side by side, with the results handed on in the items' order: a run with
// many workers says and writes exactly what a run with one does.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace klv {

// Calls work(i) for every i below count on up to `workers` threads, and emit(i, result) on the
// calling thread for i = 0, 1, ... as soon as item i is done. No item is started more than
// `ahead` places past the next one to emit, which bounds the results held at once.
template <class Result, class Work, class Emit>
void RunInOrder(std::size_t count, unsigned workers, std::size_t ahead, Work work, Emit emit) {
  if (workers <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) emit(i, work(i));
    return;
  }
  ahead = std::max<std::size_t>(ahead, workers);
  std::vector<std::optional<Result>> done(count);
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t nextToStart = 0;
  std::size_t nextToEmit = 0;

  auto worker = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return nextToStart == count || nextToStart < nextToEmit + ahead; });
      if (nextToStart == count) return;
      const std::size_t item = nextToStart++;
      lock.unlock();
      Result result = work(item);
      lock.lock();
      done[item].emplace(std::move(result));
      changed.notify_all();
    }
  };
  std::vector<std::jthread> threads;
  const unsigned started = static_cast<unsigned>(std::min<std::size_t>(workers, count));
  for (unsigned t = 0; t < started; ++t) threads.emplace_back(worker);

  for (std::size_t item = 0; item < count; ++item) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return done[item].has_value(); });
    Result result = std::move(*done[item]);
    done[item].reset();
    lock.unlock();
    emit(item, std::move(result));
    lock.lock();
    nextToEmit = item + 1;
    changed.notify_all();
  }
}

}  // namespace klv
