/*
 * Runs a real HTTP server with one handler thread and two I/O threads, and checks which routes
 * answer while that one handler thread is blocked. The /slow handler signals started_ and then
 * waits on a shared future that only release() or TearDown completes. /quick is registered with
 * inline_handler and /pooled without it. The test expects /quick to reply, /pooled to stay
 * unanswered for 300 ms, and both blocked requests to succeed once the handler is released.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "http/router.h"
#include "http/server.h"
#include "integration/client.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// One handler thread, held by a slow request: what else is answered meanwhile?
class BusyPool : public ::testing::Test {
 protected:
  void SetUp() override {
    router_.add("GET", "/slow", [this](http::Request&) {
      started_.set_value();
      release_.wait();
      return http::Response::json(200, {{"slow", true}});
    });
    router_.add("GET", "/quick",
                [](http::Request&) {
                  return http::Response::json(200, {{"quick", true}});
                },
                {.inline_handler = true});
    router_.add("GET", "/pooled", [](http::Request&) { return http::Response::json(200, {{"pooled", true}}); });
    http::ServerConfig config;
    // Port 0 lets the system pick a free port, and listen() returns the one it chose.
    config.port = 0;
    config.handler_threads = 1;
    config.io_threads = 2;
    server_ = std::make_unique<http::Server>(config, router_);
    port_ = server_->listen();
    // run(false) blocks, so it runs on its own thread until stop() in TearDown.
    thread_ = std::thread([this] { server_->run(false); });
  }
  void TearDown() override {
    // Completes the promise if the test did not, so a blocked /slow handler returns and stop() and
    // join() can finish. The flag avoids a second set_value, which would throw.
    if (!released_) release_promise_.set_value();
    server_->stop();
    thread_.join();
  }
  void release() {
    released_ = true;
    release_promise_.set_value();
  }

  http::Router router_;
  std::unique_ptr<http::Server> server_;
  std::thread thread_;
  unsigned short port_ = 0;
  std::promise<void> started_;
  std::promise<void> release_promise_;
  // Members are initialised in declaration order, so release_promise_ exists before its future is
  // taken here.
  std::shared_future<void> release_ = release_promise_.get_future().share();
  bool released_ = false;
};

TEST_F(BusyPool, InlineRoutesAnswerWhileEveryHandlerThreadIsBusy) {
  auto slow = std::async(std::launch::async, [this] { return testing::request(port_, "GET", "/slow"); });
  ASSERT_EQ(started_.get_future().wait_for(5s), std::future_status::ready);

  struct Case {
    const char* target;
    bool answered_while_busy;
  };
  const Case cases[] = {{"/quick", true}, {"/pooled", false}};
  std::vector<std::future<testing::Reply>> pending;
  for (const auto& c : cases) {
    auto reply = std::async(std::launch::async, [this, &c] { return testing::request(port_, "GET", c.target); });
    // The case expected to block gets only a short wait, which keeps the test quick. Its future is
    // kept so the reply can be checked after release.
    const bool answered = reply.wait_for(c.answered_while_busy ? 5s : 300ms) == std::future_status::ready;
    EXPECT_EQ(answered, c.answered_while_busy) << c.target;
    if (answered)
      EXPECT_EQ(reply.get().status, 200) << c.target;
    else
      pending.push_back(std::move(reply));
  }
  release();
  EXPECT_EQ(slow.get().status, 200);
  for (auto& p : pending) EXPECT_EQ(p.get().status, 200);  // queued, not lost
}

}  // namespace
}  // namespace quorvel
