#include "audio/announcer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace quorvel {
namespace {

// What a recording sound device heard, shared with the test; `gone` is set when the worker has ended and
// released the device, after which the record is complete.
struct Record {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::string> heard;
  bool gate_open = true;
  bool gone = false;

  void add(std::string s) {
    {
      std::lock_guard lock(mutex);
      heard.push_back(std::move(s));
    }
    cv.notify_all();
  }
  void open_gate() {
    {
      std::lock_guard lock(mutex);
      gate_open = true;
    }
    cv.notify_all();
  }
  // Waits (bounded, so a broken worker fails the test instead of hanging it) for a condition.
  template <typename Pred>
  bool wait(Pred pred) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(10), pred);
  }
  std::vector<std::string> finished() {
    EXPECT_TRUE(wait([&] { return gone; }));
    std::lock_guard lock(mutex);
    return heard;
  }
};

class RecordingSound final : public SoundBackend {
 public:
  RecordingSound(std::shared_ptr<Record> r, bool has_voice, bool voice_speaks = true)
      : r_(std::move(r)), has_voice_(has_voice), voice_speaks_(voice_speaks) {}
  ~RecordingSound() override {
    {
      std::lock_guard lock(r_->mutex);
      r_->gone = true;
    }
    r_->cv.notify_all();
  }
  bool beep(int hz, int ms) override {
    r_->add("beep " + std::to_string(hz) + "/" + std::to_string(ms));
    std::unique_lock lock(r_->mutex);
    r_->cv.wait(lock, [&] { return r_->gate_open; });
    return true;
  }
  bool create_voice(int rate) override {
    r_->add("voice rate " + std::to_string(rate) + (has_voice_ ? "" : " failed"));
    return has_voice_;
  }
  bool speak(const std::string& phrase) override {
    r_->add("say " + phrase + (voice_speaks_ ? "" : " refused"));
    return voice_speaks_;
  }

 private:
  std::shared_ptr<Record> r_;
  bool has_voice_;
  bool voice_speaks_;
};

using Heard = std::vector<std::string>;

TEST(Announcer, WhatIsHeardForOneEvent) {
  struct Case {
    const char* label;
    bool sound;
    bool speech;
    const char* kind;
    const char* name;
    bool voice;
    bool voice_speaks;
    Heard want;
  };
  static const Case cases[] = {
      {"sound off", false, true, "warn", "SNIPER", true, true, {}},
      {"speech off", true, false, "up", "SNIPER", true, true, {"beep 587/70", "beep 740/95"}},
      {"silent item", true, true, "warn", "", true, true, {"beep 494/70"}},
      {"spoken warning", true, true, "warn", "SNIPER", true, true, {"voice rate 2", "say SNIPER in 20"}},
      {"spoken spawn", true, true, "up", "ROCKETS", true, true, {"voice rate 2", "say ROCKETS up"}},
      {"no voice",
       true,
       true,
       "up",
       "ROCKETS",
       false,
       true,
       {"voice rate 2 failed", "beep 587/70", "beep 740/95"}},
      {"other kind warns", true, false, "odd", "X", true, true, {"beep 494/70"}},
      {"refused warning",
       true,
       true,
       "warn",
       "SNIPER",
       true,
       false,
       {"voice rate 2", "say SNIPER in 20 refused", "beep 494/70"}},
      {"refused spawn",
       true,
       true,
       "up",
       "ROCKETS",
       true,
       false,
       {"voice rate 2", "say ROCKETS up refused", "beep 587/70", "beep 740/95"}},
  };
  for (const Case& c : cases) {
    auto record = std::make_shared<Record>();
    {
      Announcer a(c.sound, c.speech, 2, 20,
                  std::make_unique<RecordingSound>(record, c.voice, c.voice_speaks));
      a.announce(c.kind, c.name);
      // Stopping ends the worker after the entry in hand, so wait until what is expected was heard.
      EXPECT_TRUE(record->wait([&] { return record->heard.size() >= c.want.size(); })) << c.label;
    }
    EXPECT_EQ(record->finished(), c.want) << c.label;
  }
}

TEST(Announcer, VoiceIsTriedOnceAndToneReplacesItAfterAFailure) {
  auto record = std::make_shared<Record>();
  {
    Announcer a(true, true, 5, 20, std::make_unique<RecordingSound>(record, false));
    a.announce("warn", "SNIPER");
    a.announce("warn", "ROCKETS");
    EXPECT_TRUE(record->wait([&] { return record->heard.size() >= 3; }));
  }
  EXPECT_EQ(record->finished(), (Heard{"voice rate 5 failed", "beep 494/70", "beep 494/70"}));
}

TEST(Announcer, ARefusedPhraseKeepsTheVoiceForTheNextEvent) {
  auto record = std::make_shared<Record>();
  {
    // The refusal is per phrase: the next one is offered to the voice again, which is not recreated.
    Announcer a(true, true, 2, 20, std::make_unique<RecordingSound>(record, true, false));
    a.announce("warn", "SNIPER");
    a.announce("up", "SNIPER");
    EXPECT_TRUE(record->wait([&] { return record->heard.size() >= 6; }));
  }
  EXPECT_EQ(record->finished(), (Heard{"voice rate 2", "say SNIPER in 20 refused", "beep 494/70",
                                       "say SNIPER up refused", "beep 587/70", "beep 740/95"}));
}

TEST(Announcer, AFullQueueDropsTheNewEvent) {
  auto record = std::make_shared<Record>();
  record->gate_open = false;
  {
    Announcer a(true, false, 2, 20, std::make_unique<RecordingSound>(record, false));
    a.announce("warn", "first");  // taken by the worker, which then blocks in its tone
    ASSERT_TRUE(record->wait([&] { return record->heard.size() == 1; }));
    for (int i = 0; i < 33; ++i) a.announce("up", "x");
    record->open_gate();
    EXPECT_TRUE(record->wait([&] { return record->heard.size() >= 1 + 32 * 2; }));
  }
  // The first warning, then 32 of the 33 spawns (two tones each), and nothing more.
  EXPECT_EQ(record->finished().size(), 1u + 32u * 2u);
}

TEST(Announcer, SoundOffDiscardsWhatWaitsAndWhatComesMeanwhile) {
  auto record = std::make_shared<Record>();
  record->gate_open = false;
  {
    Announcer a(true, false, 2, 20, std::make_unique<RecordingSound>(record, false));
    a.announce("warn", "in hand");
    ASSERT_TRUE(record->wait([&] { return record->heard.size() == 1; }));
    a.announce("up", "waiting");
    a.set_enabled(false);
    a.announce("up", "while off");
    a.set_enabled(true);
    record->open_gate();
    a.announce("warn", "after");
    EXPECT_TRUE(record->wait([&] { return record->heard.size() >= 2; }));
  }
  EXPECT_EQ(record->finished(), (Heard{"beep 494/70", "beep 494/70"}));
}

TEST(Announcer, StopWithAFullQueueEndsAfterTheEntryInHand) {
  auto record = std::make_shared<Record>();
  record->gate_open = false;
  {
    Announcer a(true, false, 2, 20, std::make_unique<RecordingSound>(record, false));
    a.announce("warn", "in hand");
    ASSERT_TRUE(record->wait([&] { return record->heard.size() == 1; }));
    for (int i = 0; i < 32; ++i) a.announce("warn", "x");
    a.stop();
    record->open_gate();
  }
  EXPECT_EQ(record->finished(), (Heard{"beep 494/70"}));
}

TEST(Announcer, SpokenName) {
  struct Case {
    ItemDef def;
    std::string want;
  };
  ItemDef voiced = SNIPER;
  voiced.voice = "long rifle";
  ItemDef silent_voiced = CAMO;
  silent_voiced.voice = "camo";
  ItemDef empty_voice = ROCKETS;
  empty_voice.voice = "";
  ItemDef key_only{"gun", "", 10, "fixed", "", false, 0, {}};
  ItemDef nothing{"", "", 10, "fixed", "", false, 0, {}};
  const Case cases[] = {
      {SNIPER, "SNIPER"},       {voiced, "long rifle"}, {silent_voiced, ""},
      {empty_voice, "ROCKETS"}, {key_only, "gun"},      {nothing, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(spoken_name(c.def), c.want) << c.def.key;
}

}  // namespace
}  // namespace quorvel
