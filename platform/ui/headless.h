#pragma once
// The headless backend: no display. Message boxes are answered by a script
// of answers given in advance, then by a policy, and every box is recorded;
// repaints are passed to an observer (the command line prints the status
// line from there, tests record it).
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace plat::ui {

struct MessageBoxRecord {
  std::string text;
  std::string caption;
  unsigned flags = 0;
  int answer = 0;
};

class HeadlessBackend : public Backend {
 public:
  using Policy = std::function<int(const MessageBoxRecord& box)>;

  // The answer that loses nothing: No to Yes/No questions, Cancel where
  // there is one, OK otherwise.
  static int LoseNothing(const MessageBoxRecord& box);

  void SetPolicy(Policy policy) { policy_ = std::move(policy); }
  // Answers given to the next boxes, in order, before the policy is asked.
  void QueueAnswers(std::vector<int> answers);
  void SetRepaintObserver(std::function<void(const Window&)> observer) {
    onRepaint_ = std::move(observer);
  }
  const std::vector<MessageBoxRecord>& boxes() const { return boxes_; }
  void Clear() { boxes_.clear(); script_.clear(); }

  int MessageBox(HWND owner, const std::string& text, const std::string& caption,
                 unsigned flags) override;
  void Repaint(const Window& w) override;

 private:
  Policy policy_ = LoseNothing;
  std::deque<int> script_;
  std::vector<MessageBoxRecord> boxes_;
  std::function<void(const Window&)> onRepaint_;
};

}  // namespace plat::ui
