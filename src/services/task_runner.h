#pragma once
// Where bridge commands that need no window run: a small pool of worker threads.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::services {

class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  virtual void post(std::function<void()> task) = 0;
};

class ThreadPool final : public TaskRunner {
 public:
  explicit ThreadPool(unsigned threads = 2);
  ~ThreadPool() override;  // finishes queued tasks, then joins
  void post(std::function<void()> task) override;

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace velmora::services
