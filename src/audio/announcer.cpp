#include "audio/announcer.h"

#include <chrono>
#include <span>
#include <thread>

namespace quorvel {

namespace {

void play(SoundBackend& backend, std::span<const Tone> tones) {
  for (const Tone& t : tones) {
    if (!backend.beep(t.hz, t.ms)) return;
  }
}

void work(const std::shared_ptr<Announcer::Shared>& s) {
  bool voice_tried = false;
  bool voice = false;
  while (!s->stop.load()) {
    std::optional<Announcer::Entry> taken = s->take();
    if (!taken) {
      // Bounded, so a raised stop flag is seen even when its entry found the queue full.
      s->backend->wait(std::chrono::milliseconds(400));
      continue;
    }
    Announcer::Entry& entry = *taken;
    if (!entry.kind) return;
    if (!s->enabled.load()) continue;
    bool speech = s->speak.load() && !entry.name.empty();
    if (speech && !voice_tried) {
      voice_tried = true;
      voice = s->backend->create_voice(s->voice_rate);
    }
    bool up = *entry.kind == "up";
    if (speech && voice) {
      std::string phrase = up ? entry.name + " up" : entry.name + " in " + std::to_string(s->warn_seconds);
      // A phrase the voice refused (a busy or broken audio device, a voice gone) would leave the event
      // unheard; its tones say at least that something is coming.
      if (s->backend->speak(phrase)) continue;
    }
    if (up)
      play(*s->backend, UP_TONE);
    else
      play(*s->backend, WARN_TONE);
  }
}

}  // namespace

std::string spoken_name(const ItemDef& def) {
  if (def.silent) return {};
  if (def.voice && !def.voice->empty()) return *def.voice;
  if (!def.name.empty()) return def.name;
  return def.key;
}

void SoundBackend::wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(wait_mutex_);
  wait_cv_.wait_for(lock, timeout, [&] { return woken_; });
  woken_ = false;
}

void SoundBackend::wake() {
  {
    std::lock_guard lock(wait_mutex_);
    woken_ = true;
  }
  wait_cv_.notify_one();
}

bool Announcer::Shared::push(Entry e) {
  {
    std::lock_guard lock(mutex);
    if (queue.size() >= ANNOUNCE_QUEUE_MAX) return false;
    queue.push_back(std::move(e));
  }
  backend->wake();
  return true;
}

std::optional<Announcer::Entry> Announcer::Shared::take() {
  std::lock_guard lock(mutex);
  if (queue.empty()) return std::nullopt;
  Entry e = std::move(queue.front());
  queue.pop_front();
  return e;
}

Announcer::Announcer(bool enabled, bool speak, int voice_rate, int warn_seconds,
                     std::unique_ptr<SoundBackend> backend)
    : shared_(std::make_shared<Shared>()) {
  shared_->enabled = enabled;
  shared_->speak = speak;
  shared_->voice_rate = voice_rate;
  shared_->warn_seconds = warn_seconds;
  shared_->backend = std::move(backend);
  std::thread([s = shared_] { work(s); }).detach();
}

Announcer::~Announcer() {
  stop();
}

void Announcer::announce(std::string_view kind, std::string name) {
  if (!shared_->enabled.load()) return;
  shared_->push(Entry{std::string(kind), std::move(name)});
}

void Announcer::set_enabled(bool on) {
  shared_->enabled = on;
  if (!on) {
    std::lock_guard lock(shared_->mutex);
    shared_->queue.clear();
  }
}

void Announcer::set_speak(bool on) {
  shared_->speak = on;
}

void Announcer::stop() {
  shared_->stop = true;
  shared_->push(Entry{});
}

}  // namespace quorvel
