#include "app/settings_link.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <fstream>
#include <iterator>

#include "settings/bindings.h"
#include "settings/settings_form.h"
#include "settings/validate.h"
#include "support/settings_with.h"

namespace quorvel {
namespace {

struct RecordingLink final : RoomLink {
  RoomStatus s{true, 0, "SQUAD", 1, 0};
  Json listed = Json::array();
  std::vector<std::string> calls;
  RoomStatus status() const override { return s; }
  void start_poll() override { calls.push_back("poll"); }
  void publish() override { calls.push_back("publish"); }
  Json roster() const override { return listed; }
  void apply_settings(const std::string& base, const std::string& room, const std::string& name,
                      int channel) override {
    calls.push_back("settings " + base + " " + room + " " + name + " " + std::to_string(channel));
    s.room = room;
    s.channel = channel;
  }
  void join(int channel) override {
    calls.push_back("join " + std::to_string(channel));
    s.channel = channel;
  }
};

// The cleaned settings a Save of the defaults with a few fields changed hands to on_save.
Settings saved_values(std::initializer_list<std::pair<const char*, const char*>> changes) {
  std::map<std::string, std::string> texts;
  for (const SettingsField& f : SETTINGS_FIELDS)
    texts[std::string(f.key)] = field_start_text(DEFAULT_SETTINGS(), f);
  for (const auto& [k, v] : changes) texts[k] = v;
  return validate_config(texts).values;
}

struct Rig {
  double t = 1000.0;
  Settings cfg = DEFAULT_SETTINGS();
  TimerModel model{"pit", [this] { return t; }};
  RecordingLink room;
  AppState state;
  std::vector<std::string> seen;
  SettingsTargets targets{cfg, model, room, state, {}, {}, {}, {}};
  Rig() {
    targets.set_audio = [this](bool sound, bool speech) {
      seen.push_back(std::string("audio ") + (sound ? "on" : "off") + (speech ? " speech" : " quiet"));
    };
    targets.strip_background = [this](const std::string& mode, double opacity) {
      seen.push_back("background " + mode + " " + std::to_string(opacity).substr(0, 4));
    };
    targets.place_strip = [this](const Settings& c) {
      seen.push_back("place " + std::string(word(c.position)));
    };
    targets.replace_listeners = [this](const ListenerRef&, const Settings& v) {
      seen.push_back("listeners " + v.hotkey_quit);
      return ListenerRef{};
    };
  }
};

TEST(ApplySettings, TouchesEachCollaboratorInOrder) {
  Rig r;
  r.cfg = test_support::settings_with({{"scrim_alpha", 96}});
  Settings v = saved_values({{"sound", "no"},
                             {"background", "solid"},
                             {"opacity", "0.5"},
                             {"position", "top-left"},
                             {"hotkey_quit", "F9"},
                             {"dashboard_url", "http://127.0.0.1:8787/"},
                             {"name", "Zo\u00eb"}});
  apply_settings(r.targets, v);
  EXPECT_EQ(r.seen, (std::vector<std::string>{"audio off speech", "background solid 0.50", "place top-left",
                                              "listeners F9"}));
  EXPECT_EQ(r.room.calls, (std::vector<std::string>{"settings http://127.0.0.1:8787 SQUAD Zo\u00eb 1"}));
  EXPECT_EQ(r.cfg.hotkey_quit, "F9");
  EXPECT_EQ(r.cfg.scrim_alpha, 96);  // keys outside the window stay
  EXPECT_EQ(settings_json(r.cfg)["scrim_alpha"], 96);
}

TEST(ApplySettings, TheMapIsTakenOverOnlyBeforeTheMatch) {
  struct Case {
    const char* what;
    bool started;
    const char* channel;
    const char* map;
    const char* map_after;
    bool confirmed;
  };
  static const Case cases[] = {
      {"channel before the match", false, "2", "pit", "pit", false},
      {"channel mid-match", true, "2", "pit", "pit", false},
      {"map before the match", false, "1", "narrows", "narrows", true},
      {"map mid-match", true, "1", "narrows", "pit", false},
  };
  for (const Case& c : cases) {
    Rig r;
    if (c.started) r.model.toggle();
    r.t += 30;
    const double left = r.model.clock_left();
    apply_settings(r.targets, saved_values({{"channel", c.channel}, {"map", c.map}}));
    EXPECT_EQ(r.model.map_id(), c.map_after) << c.what;
    EXPECT_EQ(r.state.map_confirmed, c.confirmed) << c.what;
    EXPECT_EQ(r.model.started(), c.started) << c.what;
    EXPECT_EQ(r.model.clock_left(), left) << c.what;  // a running match keeps its clock
    EXPECT_EQ(r.room.s.channel, std::atoi(c.channel)) << c.what;
  }
}

TEST(SyncInfoRecord, IsTheLinksFieldsWithLiveness) {
  RecordingLink link;
  link.s = {true, 1000.0, "SQUAD", 3, 5};
  link.listed = Json::parse(R"([{"name": "Ana", "ch": 3}, "Cal"])");
  EXPECT_EQ(sync_info_record(link, 1005.9), Json::parse(R"({"room": "SQUAD", "channel": 3, "peers": 5,
                            "roster": [{"name": "Ana", "ch": 3}, "Cal"], "ok": true})"));
  EXPECT_EQ(sync_info_record(link, 1006.0)["ok"], false);
  link.s.enabled = false;
  EXPECT_EQ(sync_info_record(link, 1000.5)["ok"], false);
}

struct ScratchFile {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quorvel-settings-link-" + std::to_string(::getpid()));
  std::filesystem::path file = dir / "overlay_config.json";
  ScratchFile() { std::filesystem::create_directories(dir); }
  ~ScratchFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

TEST(JoinChannel, MovesStoresAndPublishes) {
  ScratchFile scratch;
  Settings cfg = DEFAULT_SETTINGS();
  RecordingLink link;
  join_channel(cfg, scratch.file, link, 2);
  EXPECT_EQ(link.calls, (std::vector<std::string>{"join 2", "publish"}));
  EXPECT_EQ(cfg.channel, 2);
  EXPECT_EQ(load_config(scratch.file).channel, 2);
  join_channel(cfg, scratch.file, link, 0);
  join_channel(cfg, scratch.file, link, 5);
  EXPECT_EQ(link.calls.size(), 2u);
  // An unwritable folder: the link still moves and publishes; the file write is dropped.
  join_channel(cfg, "/dev/null/overlay_config.json", link, 3);
  EXPECT_EQ(link.s.channel, 3);
  EXPECT_EQ(cfg.channel, 3);
}

struct FakeWindow final : SettingsWindow {
  bool alive = true;
  bool throws = false;
  int raised = 0;
  bool exists() const override {
    if (throws) throw std::runtime_error("gone");
    return alive;
  }
  void raise() override { ++raised; }
  void close() override { alive = false; }
};

TEST(OpenSettings, RaisesTheOpenWindowAndBuildsOnlyWhenNoneExists) {
  AppState state;
  int built = 0;
  std::shared_ptr<FakeWindow> last;
  auto build = [&] {
    ++built;
    last = std::make_shared<FakeWindow>();
    return last;
  };
  open_or_raise_settings(state, build);
  open_or_raise_settings(state, build);
  EXPECT_EQ(built, 1);
  EXPECT_EQ(last->raised, 1);
  last->alive = false;
  open_or_raise_settings(state, build);
  EXPECT_EQ(built, 2);
  last->throws = true;
  open_or_raise_settings(state, build);
  EXPECT_EQ(built, 3);
}

TEST(ReplaceListeners, StopsTheOldOnesAndBindsTheNewValues) {
  std::vector<std::string> posted;
  PostCommand post = [&](const std::string& name) { posted.push_back(name); };
  ListenerRef old{std::make_shared<HotkeyListener>(hotkey_bindings(DEFAULT_SETTINGS()), post),
                  std::make_shared<GamepadListener>(gamepad_bindings(DEFAULT_SETTINGS()), post)};
  old.hotkeys->start();
  old.pad->start();
  Settings v = saved_values({{"gamepad_map", "LT+A"}, {"gamepad_start", "A"}});
  ListenerRef fresh = replace_listeners(old, v, post);
  ASSERT_TRUE(fresh.hotkeys && fresh.pad);
  EXPECT_NE(fresh.hotkeys, old.hotkeys);
  EXPECT_TRUE(old.hotkeys->join(0));  // the old ones have ended
  EXPECT_TRUE(old.pad->join(0));
  EXPECT_EQ(fresh.pad->unparsed(), (std::vector<std::string>{"map (LT+A)"}));
  ASSERT_EQ(fresh.pad->masks().size(), 2u);
  EXPECT_EQ(fresh.pad->masks()[1].first, "start");
  // The new listeners post into this test's vector: they must not outlive it.
  fresh.hotkeys->stop();
  fresh.pad->stop();
  EXPECT_TRUE(fresh.hotkeys->join(2.0));
  EXPECT_TRUE(fresh.pad->join(2.0));
}

}  // namespace
}  // namespace quorvel
