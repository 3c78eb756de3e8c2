#pragma once

// The main window's store calls, run one after the other on a thread of their
// own, so that a store that is slow or gone never holds up the window. Each
// job runs on the store thread and gives back a completion; completions run on
// the GUI thread, in the order the jobs were posted, when the window asks for
// them (run_completions, which each completion's wake-up queues) or when it
// waits for them (finish, when the window closes). They go through the store's
// queue of the window's mailbox (ui/window_mailbox.h), which never runs one
// completion inside another.
//
// Free of the toolkit: the window's mailbox wakes the GUI thread.
//
// Threads: post, run_completions, finish, call and idle are called on the GUI
// thread; jobs run on the store thread, which posts their completions. m_mutex
// guards the job queue and the flags next to it; the mailbox guards itself.

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "ui/gui_mailbox.h"
#include "ui/window_mailbox.h"

namespace serindo {

class StoreThread {
 public:
  // Runs on the GUI thread; may be empty (nothing to do there).
  using Completion = std::function<void()>;
  // Runs on the store thread.
  using Job = std::function<Completion()>;

  // mailbox: the window's; the completions go through its store_completions,
  // posted on the store thread after each job that gave one, and no longer
  // once the destructor has begun. It outlives the store thread.
  explicit StoreThread(WindowMailbox& mailbox);
  // Runs the jobs still queued (a delivery is never dropped unsent), then
  // ends the thread. The completions of those jobs are dropped, and those
  // that did not run yet are left in the mailbox: the window runs them first
  // (finish).
  ~StoreThread();
  StoreThread(const StoreThread&) = delete;
  StoreThread& operator=(const StoreThread&) = delete;

  // Queues a job behind those already posted; returns at once.
  void post(Job job);

  // Runs the completions of the jobs done so far, oldest first. A call made
  // while a completion runs (from the modal loop of a message box it shows)
  // returns at once; the outer call runs the rest, in order.
  void run_completions();

  // Waits until every job posted so far has run, then runs the completions.
  void finish();

  // Runs fn on the store thread behind the jobs already posted and waits for
  // its result (or its exception). For the few reads that must be answered
  // before the window can go on.
  template <typename F>
  std::invoke_result_t<F&> call(F fn) {
    return ask(std::move(fn)).get();
  }

  // The same without waiting: the result, once fn has run on the store
  // thread, through the future.
  template <typename F>
  std::future<std::invoke_result_t<F&>> ask(F fn) {
    using R = std::invoke_result_t<F&>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    std::future<R> result = task->get_future();
    post([task]() -> Completion {
      (*task)();
      return {};
    });
    return result;
  }

  // True when no job is queued or running and no completion waits.
  bool idle();

  // What a job that throws gives back in place of its completion (so the
  // user is told; the failure is logged either way). Set it before posting.
  void set_failure_completion(std::function<Completion(const std::string& what)> make);

 private:
  void run();  // the store thread's loop

  std::mutex m_mutex;
  std::condition_variable m_changed;  // a job was posted or done, or the end was asked for
  std::deque<Job> m_jobs;             // m_mutex
  bool m_running_job = false;         // m_mutex
  bool m_stopping = false;            // m_mutex
  std::function<Completion(const std::string&)> m_failure_completion;  // m_mutex
  GuiMailbox& m_done;    // the completions; a nested drain returns at once
  std::thread m_thread;  // last: starts once the fields above exist
};

}  // namespace serindo
