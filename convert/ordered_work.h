#pragma once
// Work on many items side by side, with the results handed on in the items' order: a run with
// many workers says and writes exactly what a run with one does.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <type_traits>
#include <vector>

namespace klv {

// Calls work(i) for every i below count on up to `workers` threads, and emit(i, result) on the
// calling thread for i = 0, 1, ... as soon as item i is done. No item is started more than
// `ahead` places past the next one to emit, which bounds the results held at once. An emit that
// returns bool stops the run by returning false: no item is started after that, and the items
// under way are waited for and dropped. A throw from work or emit ends the run the same way and
// comes out of it once every worker is joined; the items before a failed work are emitted first.
// batches (runs of items that together hold each of 0 .. count-1 once), where given and ahead
// is at least count: a worker takes a batch at a time, in the order given, and works its items
// one after the other; they are emitted in their own order all the same.
struct ItemRange {
  std::size_t first = 0;
  std::size_t end = 0;
};

template <class Result, class Work, class Emit>
void RunInOrder(std::size_t count, unsigned workers, std::size_t ahead, Work work, Emit emit,
                std::span<const ItemRange> batches = {}) {
  const auto emitted = [&emit](std::size_t i, Result result) {
    if constexpr (std::is_same_v<decltype(emit(i, std::move(result))), bool>) {
      return emit(i, std::move(result));
    } else {
      emit(i, std::move(result));
      return true;
    }
  };
  if (workers <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!emitted(i, work(i))) return;
    }
    return;
  }
  ahead = std::max<std::size_t>(ahead, workers);
  if (ahead < count) batches = {};
  // What a worker takes next: an item, or a batch of them.
  const std::size_t takes = batches.empty() ? count : batches.size();
  std::vector<std::optional<Result>> done(count);
  std::mutex mutex;
  // Each wakes only whom it concerns: the caller for the item it waits on, a worker for room to
  // start one more. Waking every thread for every item costs more than short items themselves.
  std::condition_variable resultReady;
  std::condition_variable roomToStart;
  std::size_t nextToStart = 0;
  std::size_t nextToEmit = 0;
  std::size_t running = 0;  // items taken and not done
  bool ended = false;

  // The first item whose work threw: the items before it are still emitted.
  std::exception_ptr failure;
  std::size_t failedAt = count;

  auto worker = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      roomToStart.wait(lock, [&] { return ended || nextToStart == takes || nextToStart < nextToEmit + ahead; });
      if (ended || nextToStart == takes) return;
      const ItemRange taken = batches.empty() ? ItemRange{nextToStart, nextToStart + 1} : batches[nextToStart];
      ++nextToStart;
      running += taken.end - taken.first;
      for (std::size_t item = taken.first; item < taken.end; ++item) {
        lock.unlock();
        std::optional<Result> result;
        std::exception_ptr thrown;
        try {
          result.emplace(work(item));
        } catch (...) {
          thrown = std::current_exception();
        }
        lock.lock();
        --running;
        if (thrown) {
          running -= taken.end - item - 1;
          if (item < failedAt) {
            failure = thrown;
            failedAt = item;
          }
          ended = true;
          resultReady.notify_all();
          roomToStart.notify_all();
          return;
        }
        done[item] = std::move(result);
        // Ended meanwhile: the rest of the batch is dropped.
        if (ended) running -= taken.end - item - 1;
        if (item == nextToEmit || (ended && running == 0)) resultReady.notify_one();
        if (ended) return;
      }
    }
  };
  std::vector<std::jthread> threads;
  const unsigned started = static_cast<unsigned>(std::min<std::size_t>(workers, count));
  for (unsigned t = 0; t < started; ++t) threads.emplace_back(worker);

  for (std::size_t item = 0; item < count; ++item) {
    std::unique_lock lock(mutex);
    // After a throw, an item started out of order may never be: nothing comes once none is under way.
    resultReady.wait(lock, [&] { return done[item].has_value() || failedAt <= item || (ended && running == 0); });
    if (!done[item].has_value()) break;
    Result result = std::move(*done[item]);
    done[item].reset();
    lock.unlock();
    bool goOn = false;
    try {
      goOn = emitted(item, std::move(result));
    } catch (...) {
      lock.lock();
      failure = std::current_exception();
      failedAt = item;
      break;
    }
    lock.lock();
    nextToEmit = item + 1;
    if (!goOn) break;
    // One more place to start: one waiting worker takes it.
    roomToStart.notify_one();
  }
  // Every worker still waiting goes home before the threads are joined.
  {
    const std::lock_guard lock(mutex);
    ended = true;
  }
  roomToStart.notify_all();
  threads.clear();  // joined: nothing touches the locals any more
  if (failure) std::rethrow_exception(failure);
}

}  // namespace klv
