#pragma once
// Tones and speech for the timer model's events, on a worker thread fed through a bounded queue that the
// frame fills without ever waiting. What can be heard comes from a SoundBackend: Beep and SAPI on Windows
// (sound_win32.cpp), silence elsewhere (sound_posix.cpp), a recorder in tests.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "timer/catalogue.h"

namespace quorvel {

struct Tone {
  int hz;
  int ms;
};
inline constexpr std::array<Tone, 1> WARN_TONE{{{494, 70}}};
inline constexpr std::array<Tone, 2> UP_TONE{{{587, 70}, {740, 95}}};
inline constexpr std::size_t ANNOUNCE_QUEUE_MAX = 32;

// The sound device as the worker uses it. Every call but `wake` is made on the worker thread.
class SoundBackend {
 public:
  virtual ~SoundBackend() = default;
  // Plays one tone, blocking for its length; false on an error.
  virtual bool beep(int hz, int ms) = 0;
  // Creates the speech voice with the given rate; false when there is none.
  virtual bool create_voice(int rate) = 0;
  // Queues a phrase on the voice and returns at once; false when the voice did not take it.
  virtual bool speak(const std::string& phrase) = 0;
  // Where the worker idles: until `wake` or `timeout`, whichever comes first; a wake made while the worker
  // was busy ends the next wait at once, and an early return is harmless. The voice's apartment must keep
  // handling its messages here (a thread that owns windows and stops reading its queue stalls every
  // program that broadcasts to them), so Windows overrides both.
  virtual void wait(std::chrono::milliseconds timeout);
  // Called from any thread after an entry is queued.
  virtual void wake();

 private:
  std::mutex wait_mutex_;
  std::condition_variable wait_cv_;
  bool woken_ = false;
};

// The sound of this platform.
std::unique_ptr<SoundBackend> make_sound_backend();

// What the frame hands events to.
class AnnounceTarget {
 public:
  virtual ~AnnounceTarget() = default;
  virtual void announce(std::string_view kind, std::string name) = 0;
};

// The text spoken for an item: empty when silent; else its voice, name or key, the first not empty.
std::string spoken_name(const ItemDef& def);

class Announcer final : public AnnounceTarget {
 public:
  Announcer(bool enabled = true, bool speak = true, int voice_rate = 2, int warn_seconds = 20,
            std::unique_ptr<SoundBackend> backend = make_sound_backend());
  // Stops the worker; it is not waited for.
  ~Announcer() override;
  Announcer(const Announcer&) = delete;
  Announcer& operator=(const Announcer&) = delete;

  // Never blocks. Dropped while sound is off or when 32 entries already wait.
  void announce(std::string_view kind, std::string name) override;
  void set_enabled(bool on);
  void set_speak(bool on);
  void stop();

  struct Entry {
    std::optional<std::string> kind;  // absent: the stop entry
    std::string name;
  };
  struct Shared {
    std::atomic<bool> enabled;
    std::atomic<bool> speak;
    std::atomic<bool> stop{false};
    int voice_rate;
    int warn_seconds;
    std::unique_ptr<SoundBackend> backend;
    std::mutex mutex;
    std::deque<Entry> queue;
    bool push(Entry e);
    std::optional<Entry> take();
  };

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace quorvel
