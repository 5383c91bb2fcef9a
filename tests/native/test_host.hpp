#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/dispatcher.hpp"
#include "bridge/host.hpp"

namespace quillary::test_support {

// A host without a window that records what commands asked of it. Tasks run
// on real threads, joined by `join()` and at the end.
class RecordingHost final : public bridge::Host {
 public:
  struct Event {
    std::string name;
    nlohmann::json payload;
  };

  RecordingHost() = default;
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;
  ~RecordingHost() override { join(); }

  AppState& state() override { return state_; }
  void emit(const std::string& event, nlohmann::json payload) override {
    std::lock_guard lock(mutex_);
    events.push_back({event, std::move(payload)});
    changed_.notify_all();
  }

  // The events so far; safe while tasks still run.
  std::vector<Event> events_so_far() {
    std::lock_guard lock(mutex_);
    return events;
  }

  // Waits until `done(events)` holds; false after `timeout`.
  bool wait_for_events(const std::function<bool(const std::vector<Event>&)>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(events); });
  }
  void run_task(std::function<void()> work) override { threads_.emplace_back(std::move(work)); }
  Result<void> request_exit(int status) override {
    exit_status = status;
    return {};
  }
  bool show_main_window() override {
    ++shows;
    return has_window;
  }
  Result<void> install_menu_bar(const menu::MenuBar& bar) override {
    installed.push_back(bar);
    return {};
  }

  void join() {
    for (auto& thread : threads_) {
      thread.join();
    }
    threads_.clear();
  }

  // Runs one command and returns its answer (after any task has ended).
  bridge::Answer call(const bridge::Dispatcher& dispatcher, const std::string& name,
                      const nlohmann::json& args) {
    bridge::Answer answer = bridge::Answer::failure("no answer");
    if (!dispatcher.dispatch(name, args, *this,
                             [&answer](bridge::Answer a) { answer = std::move(a); })) {
      return bridge::Answer::failure("not a command: " + name);
    }
    join();
    return answer;
  }

  bool has_window = true;
  int shows = 0;
  std::optional<int> exit_status;
  std::vector<Event> events;
  std::vector<menu::MenuBar> installed;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  AppState state_{{}};
  std::vector<std::thread> threads_;
};

}  // namespace quillary::test_support
