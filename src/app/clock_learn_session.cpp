#include "app/clock_learn_session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <string_view>
#include <utility>

namespace quorvel {
namespace {

constexpr std::string_view LEARNER_PREFIX = "could not learn: ";

StatusLine failure(std::string_view why) {
  if (why.substr(0, LEARNER_PREFIX.size()) == LEARNER_PREFIX) why.remove_prefix(LEARNER_PREFIX.size());
  return {"COULD NOT LEARN: " + std::string(why), true};
}

}  // namespace

std::future<ClockLearning> ClockLearnSession::on_worker(std::unique_ptr<ClockLearner> learner) {
  return std::async(std::launch::async, [l = std::move(learner)] { return l->finish(); });
}

ClockLearnSession::ClockLearnSession(Keep keep, Finisher finisher)
    : keep_(std::move(keep)), finisher_(std::move(finisher)) {}

void ClockLearnSession::start(double now) {
  if (learner_ || pending_.valid()) return;
  start_capturing(now, false);
}

void ClockLearnSession::start_capturing(double now, bool by_itself) {
  learner_ = std::make_unique<ClockLearner>();
  by_itself_ = by_itself;
  started_at_ = now;
  // The player who asked wants to see the new session; one by itself leaves the last refusal readable.
  if (!by_itself) outcome_.reset();
  seen_.reset();
  unread_secs_ = 0;
}

void ClockLearnSession::add(const RgbaImage& region, int game_height, double now) {
  if (game_height != game_height_) {
    // Another game size is another clock to learn: no wait from failures at the old size.
    game_height_ = game_height;
    retry_at_ = 0;
    retry_wait_ = 0;
  }
  ticks_.add(region, game_height, now);
  if (learner_) learner_->add(region, game_height, now);
}

void ClockLearnSession::frame(double now, std::optional<double> capture_now) {
  if (!learner_ && !pending_.valid() && now >= retry_at_ && ticks_.ticking(capture_now.value_or(now)) &&
      (!last_read_ || now - *last_read_ >= clock_learning::UNREAD_BEFORE_LEARNING || now < *last_read_)) {
    start_capturing(now, true);
  }
  // A wall clock set back while learning ends the captures too: waiting out the step would capture for
  // as long as it was.
  if (learner_ && (now - started_at_ >= clock_learning::LEARN_SECS || now < started_at_)) {
    try {
      pending_ = finisher_(std::move(learner_));
    } catch (const std::exception& e) {
      finished({std::nullopt, e.what()}, now);
    }
    learner_.reset();
  }
  if (pending_.valid() && pending_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    ClockLearning learning;
    try {
      learning = pending_.get();
    } catch (const std::exception& e) {
      learning = {std::nullopt, e.what()};
    }
    finished(std::move(learning), now);
  }
}

void ClockLearnSession::watch(double now, bool clock_read) {
  if (clock_read) {
    unread_secs_ = 0;
    last_read_ = now;
    retry_at_ = 0;
    retry_wait_ = 0;
  } else if (last_watch_ && now > *last_watch_ && now - *last_watch_ <= clock_learning::MAX_FRAME_GAP) {
    unread_secs_ += now - *last_watch_;
  }
  last_watch_ = now;
}

void ClockLearnSession::finished(ClockLearning learning, double now) {
  outcome_at_ = now;
  unread_secs_ = 0;
  if (!learning.glyphs) {
    outcome_ = failure(learning.reason);
    if (by_itself_) {
      retry_at_ = now + retry_wait_;
      retry_wait_ = retry_wait_ == 0 ? clock_learning::FIRST_RETRY_SECS
                                     : std::min(2 * retry_wait_, clock_learning::LONGEST_RETRY_SECS);
    }
    return;
  }
  retry_wait_ = 0;
  try {
    if (keep_) keep_(*learning.glyphs);
    outcome_ = StatusLine{"LEARNED CLOCK DIGITS: " + learning.glyphs->learned(), false};
    seen_ = learning.last_read;
    // The set kept has just read the clock: the reader's own agreeing reads may take a while over a
    // busy scene, and until they come the clock is not unread.
    last_read_ = now;
  } catch (const std::exception& e) {
    outcome_ = failure(e.what());
  }
}

std::optional<StatusLine> ClockLearnSession::note(double now, const std::string& settings_key) const {
  if (by_itself_ && (learner_ || pending_.valid())) {
    if (outcome_ && outcome_->fault && now - outcome_at_ < clock_learning::REFUSAL_SHOWN_SECS)
      return outcome_;
    return StatusLine{std::string(clock_learning::LEARNING_BY_ITSELF), false};
  }
  if (learner_) {
    const double left = std::max(0.0, clock_learning::LEARN_SECS - (now - started_at_));
    return StatusLine{"LEARNING CLOCK DIGITS (" + std::to_string(static_cast<int>(std::ceil(left))) +
                          " S): KEEP PLAYING WITH THE CLOCK ON SCREEN",
                      true};
  }
  if (pending_.valid()) return StatusLine{"LEARNING CLOCK DIGITS: CHECKING", true};
  if (outcome_ && now - outcome_at_ < clock_learning::RESULT_SECS) return outcome_;
  if (unread_secs_ >= clock_learning::OFFER_AFTER_SECS)
    return StatusLine{"NO CLOCK FOUND: " + settings_key + " > LEARN CLOCK DIGITS", true};
  return std::nullopt;
}

ColouredText learn_note_line(const std::optional<StatusLine>& note) {
  if (!note) return {};
  return {note->text, note->fault ? UI_AMBER : UI_TEXT};
}

}  // namespace quorvel
