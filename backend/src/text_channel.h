// An in-process channel of texts: unbounded, first in first out, one sending end and one
// receiving end. A send never blocks; a text sent before the sender was dropped is still
// delivered; the receiver sees disconnection only when the sender is gone and nothing is
// queued; a send after the receiver is gone fails and gives the text back.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace quillbox {

namespace detail {
struct ChannelCore {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::string> queue;
  bool sender_alive = true;
  bool receiver_alive = true;
};
}  // namespace detail

class TextSender {
 public:
  explicit TextSender(std::shared_ptr<detail::ChannelCore> core) : core_(std::move(core)) {}
  TextSender(const TextSender&) = delete;
  TextSender& operator=(const TextSender&) = delete;
  ~TextSender() {
    {
      std::lock_guard<std::mutex> lock(core_->mu);
      core_->sender_alive = false;
    }
    core_->cv.notify_all();
  }

  // Queues `text`; when the receiver is gone, yields the text back instead.
  std::optional<std::string> send(std::string text) {
    {
      std::lock_guard<std::mutex> lock(core_->mu);
      if (!core_->receiver_alive) return text;
      core_->queue.push_back(std::move(text));
    }
    core_->cv.notify_all();
    return std::nullopt;
  }

 private:
  std::shared_ptr<detail::ChannelCore> core_;
};

enum class ReceiveStatus { kText, kTimeout, kDisconnected };

class TextReceiver {
 public:
  explicit TextReceiver(std::shared_ptr<detail::ChannelCore> core) : core_(std::move(core)) {}
  TextReceiver(TextReceiver&&) noexcept = default;
  TextReceiver(const TextReceiver&) = delete;
  TextReceiver& operator=(const TextReceiver&) = delete;
  ~TextReceiver() {
    if (!core_) return;
    std::lock_guard<std::mutex> lock(core_->mu);
    core_->receiver_alive = false;
    core_->queue.clear();
  }

  // Waits for a text until `deadline` on the monotonic clock (none: no deadline).
  ReceiveStatus receive(std::optional<std::chrono::steady_clock::time_point> deadline,
                        std::string& text) {
    std::unique_lock<std::mutex> lock(core_->mu);
    auto ready = [this] { return !core_->queue.empty() || !core_->sender_alive; };
    if (deadline) {
      if (!core_->cv.wait_until(lock, *deadline, ready)) return ReceiveStatus::kTimeout;
    } else {
      core_->cv.wait(lock, ready);
    }
    if (core_->queue.empty()) return ReceiveStatus::kDisconnected;
    text = std::move(core_->queue.front());
    core_->queue.pop_front();
    return ReceiveStatus::kText;
  }

 private:
  std::shared_ptr<detail::ChannelCore> core_;
};

inline std::pair<std::unique_ptr<TextSender>, TextReceiver> text_channel() {
  auto core = std::make_shared<detail::ChannelCore>();
  return {std::make_unique<TextSender>(core), TextReceiver(core)};
}

}  // namespace quillbox
