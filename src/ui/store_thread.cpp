#include "ui/store_thread.h"

#include <optional>
#include <string>
#include <utility>

#include "base/logging.h"

namespace serindo {

StoreThread::StoreThread(WindowMailbox& mailbox) : m_done(mailbox.store_completions()), m_thread([this] { run(); }) {}

StoreThread::~StoreThread() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

void StoreThread::post(Job job) {
  {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
  }
  m_changed.notify_all();
}

void StoreThread::run() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(m_mutex);
      m_changed.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
      if (m_jobs.empty()) return;  // stopping, and nothing is left to do
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
      m_running_job = true;
    }
    Completion completion;
    std::optional<std::string> failure;
    try {
      completion = job();
    } catch (const std::exception& e) {
      // The store calls report their own failures; this is a fault of ours.
      LOG_ERROR("store job failed: {}", e.what());
      failure = e.what();
    } catch (...) {
      LOG_ERROR("store job failed: unknown error");
      failure = "unknown error";
    }
    {
      std::lock_guard lock(m_mutex);
      if (failure && m_failure_completion) completion = m_failure_completion(*failure);
      // Posted before the job counts as done, so finish() finds it, and under
      // m_mutex, so nothing is posted after the start of the destructor
      // (whose completions are dropped). The post only queues a wake-up.
      if (completion && !m_stopping) m_done.post(std::move(completion));
      m_running_job = false;
    }
    m_changed.notify_all();
  }
}

void StoreThread::run_completions() { m_done.drain(); }

void StoreThread::finish() {
  {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_jobs.empty() && !m_running_job; });
  }
  run_completions();
}

void StoreThread::set_failure_completion(std::function<Completion(const std::string&)> make) {
  std::lock_guard lock(m_mutex);
  m_failure_completion = std::move(make);
}

bool StoreThread::idle() {
  std::lock_guard lock(m_mutex);
  return m_jobs.empty() && !m_running_job && m_done.empty();
}

}  // namespace serindo
