#include "settings/config.h"

#include <gtest/gtest.h>

#include "support/crlf.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

using test_support::TempDir;

using test_support::crlf;

const std::string DEFAULT_FILE = crlf(R"({
  "dashboard_url": ")" + std::string(DEFAULT_DASHBOARD_URL) +
                                      R"(",
  "room": "SQUAD",
  "name": "",
  "channel": 1,
  "map": "pit",
  "position": "top-centre",
  "background": "dim",
  "style": "hud",
  "idle_mode": "shrink",
  "anchor": "weapon-right",
  "sound": "yes",
  "speech": "yes",
  "auto_sync": "yes",
  "auto_map": "yes",
  "hill_timer": "auto",
  "auto_banner": "yes",
  "hotkey_powerup": "F1",
  "hotkey_start": "F2",
  "hotkey_reset": "F3",
  "hotkey_hide": "F4",
  "hotkey_map": "F5",
  "hotkey_settings": "F7",
  "hotkey_quit": "F8",
  "gamepad_powerup": "DPAD_RIGHT",
  "gamepad_start": "",
  "gamepad_reset": "",
  "gamepad_map": "",
  "opacity": 0.85,
  "scale": 1.0,
  "x": 40,
  "y": 40
})");

TEST(Config, FirstRunWritesTheDefaults) {
  TempDir dir;
  const auto path = dir / "overlay_config.json";
  Settings cfg = load_config(path);
  EXPECT_EQ(cfg, DEFAULT_SETTINGS());
  EXPECT_EQ(settings_json(cfg).size(), 31u);
  EXPECT_EQ(TempDir::read(path), DEFAULT_FILE);
  EXPECT_EQ(load_config(path), DEFAULT_SETTINGS());
  EXPECT_EQ(TempDir::read(path), DEFAULT_FILE);
}

TEST(Config, PartialFileIsNotRewrittenUntilTheNextSave) {
  TempDir dir;
  const auto path = dir / "overlay_config.json";
  const std::string partial = "{\n  \"room\": \"ALPHA\"\n}";
  TempDir::write(path, partial);
  Settings cfg = load_config(path);
  EXPECT_EQ(cfg.room, "ALPHA");
  EXPECT_EQ(cfg.hotkey_start, "F2");
  EXPECT_EQ(TempDir::read(path), partial);
  ASSERT_TRUE(save_config(cfg, path));
  Settings expected = DEFAULT_SETTINGS();
  expected.room = "ALPHA";
  EXPECT_EQ(TempDir::read(path), format_config(expected));
  EXPECT_FALSE(std::filesystem::exists(dir / "overlay_config.json.tmp"));
}

TEST(Config, ExtraKeysSurviveAfterTheDefaultsInReadOrder) {
  TempDir dir;
  const auto path = dir / "overlay_config.json";
  TempDir::write(
      path, R"({"zeta": [1, {"a": null}], "scrim_alpha": 96, "name": "Zo\u00eb \ud83d\ude00", "scale": 2})");
  Settings cfg = load_config(path);
  save_config(cfg, path);
  const std::string text = TempDir::read(path);
  const auto tail = crlf(R"(  "y": 40,
  "zeta": [
    1,
    {
      "a": null
    }
  ],
  "scrim_alpha": 96
})");
  EXPECT_TRUE(text.ends_with(tail)) << text;
  EXPECT_NE(text.find(R"("name": "Zo\u00eb \ud83d\ude00",)"), std::string::npos) << text;
  EXPECT_NE(text.find("\"scale\": 2.0,"), std::string::npos) << text;
  EXPECT_TRUE(
      std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  EXPECT_EQ(load_config(path), cfg);
}

TEST(Config, RetiredHostsMoveToTheDefaultAddress) {
  for (std::string_view host : RETIRED_HOSTS) {
    TempDir dir;
    const auto path = dir / "overlay_config.json";
    TempDir::write(path,
                   R"({"dashboard_url": "https://)" + std::string(host) + R"(/squad/app", "room": "B"})");
    Settings cfg = load_config(path);
    EXPECT_EQ(cfg.dashboard_url, DEFAULT_DASHBOARD_URL);
    EXPECT_EQ(TempDir::read(path), format_config(cfg));  // rewritten at start-up
  }
  TempDir dir;
  const auto path = dir / "overlay_config.json";
  const std::string own = R"({"dashboard_url": "http://192.168.1.5:8080"})";
  TempDir::write(path, own);
  EXPECT_EQ(load_config(path).dashboard_url, "http://192.168.1.5:8080");
  EXPECT_EQ(TempDir::read(path), own);
}

TEST(Config, UnreadableFilesLeaveTheDefaultsAndTheFileAlone) {
  const std::string cases[] = {
      "",        "\xff\xfe{\x00", "{\"name\": \"\xc3\x28\"}", "not json", "{\"room\": \"A\",", "[1, 2, 3]",
      "\"pit\"", "null",
  };
  for (const std::string& bytes : cases) {
    TempDir dir;
    const auto path = dir / "overlay_config.json";
    TempDir::write(path, bytes);
    EXPECT_EQ(load_config(path), DEFAULT_SETTINGS()) << bytes;
    EXPECT_EQ(TempDir::read(path), bytes);
  }
}

TEST(Config, HandEditedValuesAreBroughtIntoRange) {
  TempDir dir;
  const auto path = dir / "overlay_config.json";
  TempDir::write(path, R"({
    "channel": "3.7", "x": 1e300, "y": "-12.9", "scale": "big", "opacity": 5, "map": " NARROWS ",
    "room": "squad-2!", "name": "  abcdefghijklmnopqrstuvwxyz  ", "sound": true, "speech": 0,
    "hotkey_start": null, "hotkey_reset": 5, "gamepad_map": "lb+a", "anchor": ["x"], "style": {},
    "dashboard_url": " https://example.org/// ", "position": 3
  })");
  const std::string before = TempDir::read(path);
  Settings cfg = load_config(path);
  const std::pair<const char*, Json> expected[] = {
      {"channel", 3},
      {"x", 32767},
      {"y", -12},
      {"scale", 1.0},
      {"opacity", 1.0},
      {"map", "narrows"},
      {"room", "SQUAD2"},
      {"name", "abcdefghijklmnopqrstuvwx"},
      {"sound", "yes"},
      {"speech", "no"},
      {"hotkey_start", "F2"},
      {"hotkey_reset", "5"},
      {"gamepad_map", "LB+A"},
      {"anchor", "weapon-right"},
      {"style", "hud"},
      {"dashboard_url", "https://example.org"},
      {"position", "top-centre"},
  };
  const Json file = settings_json(cfg);
  for (const auto& [key, value] : expected) EXPECT_EQ(file[key], value) << key;
  EXPECT_EQ(TempDir::read(path), before);
  const std::pair<Json, int> channels[] = {{"x", 1}, {nullptr, 1}, {9, 4}, {-2, 1}, {1e300, 4}, {2.9, 2}};
  for (const auto& [raw, channel] : channels) {
    TempDir::write(path, Json{{"channel", raw}}.dump());
    EXPECT_EQ(load_config(path).channel, channel) << raw.dump();
  }
}

TEST(Config, ParsingTheBytesGivesWhatLoadingTheFileGives) {
  const std::string cases[] = {
      "",
      "not json",
      "{\"room\": \"alpha\", \"channel\": 9, \"zeta\": [1]}",
      "{\"dashboard_url\": \"https://" + std::string(RETIRED_HOSTS[0]) + "/x\"}",
      format_config(DEFAULT_SETTINGS()),
  };
  for (const std::string& bytes : cases) {
    TempDir dir;
    const auto path = dir / "overlay_config.json";
    TempDir::write(path, bytes);
    EXPECT_EQ(parse_config(bytes), load_config(path)) << bytes;
  }
}

TEST(Config, WorksInAFolderWithANonAsciiName) {
  TempDir dir;
  const auto folder = dir.path() / std::filesystem::path(u8"Zo\u00eb \u30b2\u30fc\u30e0");
  std::filesystem::create_directories(folder);
  const auto path = folder / "overlay_config.json";
  Settings cfg = load_config(path);
  cfg.room = "ZOE";
  ASSERT_TRUE(save_config(cfg, path));
  EXPECT_EQ(load_config(path).room, "ZOE");
}

TEST(Config, SaveFailsQuietly) {
  TempDir dir;
  EXPECT_FALSE(save_config(DEFAULT_SETTINGS(), dir / "missing" / "overlay_config.json"));
  EXPECT_EQ(load_config(dir / "missing" / "overlay_config.json"), DEFAULT_SETTINGS());
}

TEST(Config, HandAddedWholeNumbersAreReadSafely) {
  // "scrim_alpha" (0 to 255, 0 when absent or not a number) and the strip's corner (cut to a whole number):
  // a value that is not a finite number in range never reaches an integer conversion raw.
  struct Case {
    Json file;
    int scrim_alpha;
    int x;
  };
  const Case cases[] = {
      {{{"scrim_alpha", 1e300}}, 255, 40},
      {{{"scrim_alpha", "96"}}, 96, 40},
      {{{"scrim_alpha", "x"}}, 0, 40},
      {{{"scrim_alpha", nullptr}, {"x", nullptr}}, 0, 40},
      {{{"scrim_alpha", -4.7}, {"x", -4.7}}, 0, -4},
      {{{"scrim_alpha", 12}, {"x", "12"}}, 12, 12},
      {Json::object(), 0, 40},
  };
  for (const Case& c : cases) {
    const Settings s = parse_config(c.file.dump());
    EXPECT_EQ(s.scrim_alpha, c.scrim_alpha) << c.file.dump();
    EXPECT_EQ(s.x, c.x) << c.file.dump();
    EXPECT_EQ(format_config(s), format_config(parse_config(format_config(s)))) << c.file.dump();
  }
}

}  // namespace
}  // namespace quorvel
