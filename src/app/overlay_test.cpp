/*
 * Drives Overlay frame by frame against recording doubles, so no window, sound or real time is
 * involved. A test puts command names on the queue or calls a method, moves the fake clock by hand
 * and calls render; it then reads the effects from the model, from AppState and from what the
 * strip, room and announcer doubles have written down. The model and the overlay read the same
 * clock, so adding seconds to it moves match time and notice expiry together. Files go to a
 * temporary folder of each rig, which lets the drag and learning tests check what really reaches
 * the disk.
 */
#include "app/overlay.h"

#include <gtest/gtest.h>

#include "app/hud_notice.h"
#include "app/version.h"
#include "support/fake_clock.h"
#include "support/settings_with.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

// Keeps a log of calls instead of a window. The shown vector gets an entry for each set_shown
// call, so a redundant call would show up in a comparison, and w can be changed by a test to
// imitate a strip whose content grew or shrank.
struct RecordingStrip final : StripHost {
  std::vector<StripFace> faces;
  int w = 300;
  int placed = 0;
  std::vector<bool> shown;
  int destroyed = 0;
  void show_face(const StripFace& face) override { faces.push_back(face); }
  int width() override { return w; }
  void place(const Settings&) override { ++placed; }
  void set_shown(bool s) override { shown.push_back(s); }
  void destroy() override { ++destroyed; }
};

// Answers status from the field s, which a test fills before rendering, and counts polls and
// publishes so that a test can tell a command that was refused from one that took effect.
struct RecordingRoom final : RoomLink {
  RoomStatus s;
  int polls = 0;
  int publishes = 0;
  RoomStatus status() const override { return s; }
  void start_poll() override { ++polls; }
  void publish() override { ++publishes; }
  void apply_settings(const std::string&, const std::string&, const std::string&, int) override {}
  void join(int) override {}
};

// Joins kind and name with a space, so a warning for the sniper is compared as "warn SNIPER" and
// its arrival as "up SNIPER".
struct RecordingAnnouncer final : AnnounceTarget {
  std::vector<std::string> heard;
  void announce(std::string_view kind, std::string name) override {
    heard.push_back(std::string(kind) + " " + name);
  }
};

// An overlay in the strip style on a map ("pit" unless given) with a fake clock shared by the model and the
// wall.
struct Rig {
  // Members are built from top to bottom and the order matters: the model takes its time function
  // from clock, and app binds references to cfg, model, queue and room and takes a path inside
  // dir. Keep app last, which also means it is destroyed before anything it refers to.
  test_support::FakeClock clock;
  test_support::TempDir dir;
  Settings cfg = DEFAULT_SETTINGS();
  TimerModel model;
  CommandQueue queue;
  RecordingRoom room;
  RecordingStrip strip;
  RecordingAnnouncer voice;
  // The lambda holds this and app holds references to its neighbours, so a Rig has to stay where
  // it was built; a copy's overlay would still work on the first rig's members.
  Overlay app{cfg, dir / "overlay_config.json", model, queue, room, [this] { return clock.t; }};
  explicit Rig(const char* map = "pit") : model(map, clock.fn()) {
    app.strip = &strip;
    app.announcer = &voice;
  }
  // Runs a whole frame, not just the command, so the tick, announcements and strip update of that
  // moment happen as well.
  void press(const char* name) {
    queue.put(name);
    app.render();
  }
  // Needs an earlier frame that showed a face, since back() on an empty vector is undefined.
  const StripFace& face() const { return strip.faces.back(); }
};

TEST(OverlayMapCycle, IdleStepsThroughTheMapsAndTheNoMapEntry) {
  Rig r;
  struct Step {
    const char* map;
    bool no_map;
    bool confirmed;
    int publishes;
  };
  // One full round starting from the pit. The third press sets no_map but leaves the model on
  // narrows, which is why that name appears twice, and it clears the confirmation that the other
  // steps set. The expected publishes rise by one per press, so each step reaches the room.
  static const Step steps[] = {
      {"construct", false, true, 1}, {"narrows", false, true, 2}, {"narrows", true, false, 3},
      {"guardian", false, true, 4},  {"pit", false, true, 5},
  };
  int i = 0;
  for (const Step& s : steps) {
    r.press("map");
    EXPECT_EQ(r.model.map_id(), s.map) << "press " << i;
    EXPECT_EQ(r.app.state.no_map, s.no_map) << "press " << i;
    EXPECT_EQ(r.app.state.map_confirmed, s.confirmed) << "press " << i;
    EXPECT_EQ(r.room.publishes, s.publishes) << "press " << i;
    ++i;
  }
  EXPECT_EQ(r.face().map.text, "THE PIT");
}

// The first press only arms the change, and a second one carries it out if it comes soon enough.
// The refused press must not publish, or the room would hear of a change that did not happen.
TEST(OverlayMapCycle, MidMatchAChangeTakesTwoPressesWithinThreeSeconds) {
  Rig r;
  r.room.s = {true, 1e18, "SQUAD", 1, 2};  // a room that always counts as live
  r.press("start");
  ASSERT_EQ(r.room.publishes, 1);
  r.clock.t += 50;
  r.press("map");
  EXPECT_EQ(r.model.map_id(), "pit");
  EXPECT_EQ(r.room.publishes, 1);
  EXPECT_EQ(r.face().status, (FaceText{"PRESS F5 AGAIN TO CHANGE MAP", OV_AMBER}));

  r.clock.t += 3.0;  // the arming has expired: this press only arms again
  r.press("map");
  EXPECT_EQ(r.model.map_id(), "pit");
  EXPECT_EQ(r.face().status.text, "PRESS F5 AGAIN TO CHANGE MAP");

  // Counted from the second press, which armed again, not from the first: 5.9 s after the first
  // press, but 2.9 s after the latest arming, so the change goes through.
  r.clock.t += 2.9;
  r.press("map");
  EXPECT_EQ(r.model.map_id(), "construct");
  EXPECT_FALSE(r.model.started());
  EXPECT_EQ(r.room.publishes, 2);
  // Zero is the value for not armed. Were it left set, the next press in a new match could pass as
  // the confirming one.
  EXPECT_EQ(r.app.state.map_armed_at, 0);
  EXPECT_EQ(r.face().clock, (FaceText{"15:00", OV_WHITE}));
  EXPECT_EQ(r.face().status, (FaceText{"DPAD_RIGHT powerup   F2 start   F5 map   SQUAD\u00b71 \u00b7 2   "
                                       "right-click = menu",
                                       OV_DIM}));
}

// The armed prompt takes precedence over the first-start hint, and the flag in HudNotice is true
// for the prompt and false for the hint.
TEST(OverlayHudNotice, EachFrameDecidesTheHudsNoticeInTheHudStyleOnly) {
  Rig r;
  r.app.style = Style::hud;
  r.app.first_start = true;
  r.app.render();
  EXPECT_EQ(r.app.state.hud_notice, (HudNotice{"F7: SETTINGS", false}));
  // A refused map press mid-match is answered on the HUD while it is armed, then the hint is back.
  r.press("start");
  r.clock.t += 5;
  r.press("map");
  EXPECT_EQ(r.app.state.hud_notice, (HudNotice{"PRESS F5 AGAIN TO CHANGE MAP", true}));
  // Exactly MAP_CONFIRM_SECS after the press the arming has already lapsed, so the limit itself is
  // outside the window. The hint is still due because little time has passed since the overlay
  // started.
  r.clock.t += MAP_CONFIRM_SECS;
  r.app.render();
  EXPECT_EQ(r.app.state.hud_notice, (HudNotice{"F7: SETTINGS", false}));
  r.clock.t += FIRST_START_HINT_SECS;
  r.app.render();
  EXPECT_EQ(r.app.state.hud_notice, std::nullopt);
  // The strip style has its status line.
  Rig strip;
  // Same first start, but in the strip style, where hud_notice has to stay empty.
  strip.app.first_start = true;
  strip.app.render();
  EXPECT_EQ(strip.app.state.hud_notice, std::nullopt);
}

// Going from narrows to the no-map entry keeps the running match, so a single press is enough and
// nothing is armed. The two publishes are the start and the map press; select_map is called on the
// model directly and does not count.
TEST(OverlayMapCycle, RunningOnTheLastMapGoesStraightToNoMap) {
  Rig r;
  r.model.select_map("narrows");
  r.press("start");
  r.clock.t += 10;
  r.press("map");
  EXPECT_TRUE(r.app.state.no_map);
  EXPECT_TRUE(r.model.started());
  EXPECT_EQ(r.room.publishes, 2);
  EXPECT_EQ(r.app.state.map_armed_at, 0);
}

// One frame empties the whole queue. The order shows in the result: start, reset, start ends with
// a running match, while a reset taken last would leave it stopped. Each of the three publishes.
TEST(OverlayCommands, QueuedCommandsAllRunInOrderBeforeTheTick) {
  Rig r;
  for (const char* name : {"start", "reset", "start"}) r.queue.put(name);
  r.app.render();
  EXPECT_TRUE(r.model.running());
  EXPECT_EQ(r.room.publishes, 3);
  EXPECT_FALSE(r.queue.try_take());
}

// The rig is shared by all the names, so a side effect of one would also fail the checks for those
// after it. Plain "powerup" is in the list too: with no match started it changes and publishes
// nothing.
TEST(OverlayCommands, HoldFormsAndUnknownNamesDoNothing) {
  Rig r;
  for (const char* name : {"powerup", "powerup_hold", "start_hold", "map_hold", "dance", ""}) {
    r.press(name);
    EXPECT_FALSE(r.model.started()) << name;
    EXPECT_EQ(r.model.map_id(), "pit") << name;
    EXPECT_EQ(r.room.publishes, 0) << name;
  }
}

// Announcements that fall due while hidden are dropped, not saved up. The second hide press
// renders a frame at 133.5 s with the strip shown again, yet the warning is not heard then; 20 s
// later, at 153.5 s, only the arrival is.
TEST(OverlayCommands, HideFlipsTheStripAndSilencesAnnouncements) {
  Rig r("narrows");
  r.press("start");
  r.press("hide");
  EXPECT_EQ(r.strip.shown, (std::vector<bool>{false}));
  r.clock.t += 133.5;  // the sniper's warning falls due while hidden
  r.app.render();
  EXPECT_TRUE(r.voice.heard.empty());
  r.press("hide");
  EXPECT_EQ(r.strip.shown, (std::vector<bool>{false, true}));
  r.clock.t += 20;
  r.app.render();
  EXPECT_EQ(r.voice.heard, (std::vector<std::string>{"up SNIPER"}));
}

// With auto_map on, the HUD style stays silent until map_confirmed is set, since the timers may
// belong to the wrong map. The warning due at 133.5 s is lost, and the arrival is heard at 153.5 s
// after confirmation.
TEST(OverlayCommands, HudStyleWithAutoMapAnnouncesOnlyOnceTheMapIsConfirmed) {
  Rig r("narrows");
  r.app.style = Style::hud;
  r.press("start");
  r.clock.t += 133.5;
  r.app.render();
  EXPECT_TRUE(r.voice.heard.empty());
  r.app.state.map_confirmed = true;
  r.clock.t += 20;
  r.app.render();
  EXPECT_EQ(r.voice.heard, (std::vector<std::string>{"up SNIPER"}));

  Rig off("narrows");
  off.cfg.auto_map = false;
  off.app.style = Style::hud;
  off.press("start");
  // With auto_map off no confirmation is needed. At 138.5 s the warning is due and the arrival is
  // not, so exactly one announcement is expected.
  off.clock.t += 138.5;
  off.app.render();
  EXPECT_EQ(off.voice.heard, (std::vector<std::string>{"warn SNIPER"}));
}

// The start queued behind quit must not run, so the queue is abandoned once shutdown has happened.
// The hud_destroy hook is called even in the strip style, and its exception neither escapes nor
// keeps the strip and the announcer from being stopped.
TEST(OverlayCommands, QuitShutsDownOnceAndTheFrameStops) {
  Rig r;
  int stops = 0;
  int hud_destroyed = 0;
  r.app.stop_announcer = [&] { ++stops; };
  r.app.hooks.hud_destroy = [&] {
    ++hud_destroyed;
    throw std::runtime_error("already gone");
  };
  r.queue.put("quit");
  r.queue.put("start");
  r.app.render();
  r.app.shutdown();  // entered again, as the settings window's close callback does
  EXPECT_EQ(r.strip.destroyed, 1);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(hud_destroyed, 1);
  EXPECT_FALSE(r.model.started());
}

// Ten frames 0.2 s apart cover 0 to 1.8 s: the first frame polls at once and one more poll follows
// about a second later, which makes two.
TEST(OverlayFrame, RoomPollsOncePerSecondOnlyWhenARoomIsConfigured) {
  Rig r;
  r.room.s.enabled = true;
  for (int i = 0; i < 10; ++i) {
    r.app.render();
    r.clock.t += 0.2;
  }
  EXPECT_EQ(r.room.polls, 2);

  Rig solo;
  for (int i = 0; i < 10; ++i) {
    solo.app.render();
    solo.clock.t += 0.2;
  }
  EXPECT_EQ(solo.room.polls, 0);
  // rfind with position 0 is a starts-with test, so whatever follows the hints on the line is left
  // open here.
  EXPECT_EQ(solo.face().status.text.rfind("no room \u2014 solo   DPAD_RIGHT powerup   F2 start   F5 map", 0),
            0u)
      << solo.face().status.text;
}

// The first frame places the strip, and the second finds the same width of 300 and leaves it
// alone. Only the change to 250 brings a second placement.
TEST(OverlayFrame, TheStripIsReplacedOnlyWhenItsWidthChanges) {
  Rig r;
  r.app.render();
  r.app.render();
  EXPECT_EQ(r.strip.placed, 1);
  r.strip.w = 250;
  r.app.render();
  EXPECT_EQ(r.strip.placed, 2);
}

// An exception from the hook ends in an error line made of step name, exception type and text, and
// in hud_show(false). The strip is never placed, because the frame runs in the HUD style.
TEST(OverlayFrame, AFailingHudFrameIsReportedAndHidesTheHud) {
  Rig r;
  r.app.style = Style::hud;
  std::vector<std::string> errors;
  std::vector<bool> hud_shown;
  r.app.report_error = [&](const std::string& e) { errors.push_back(e); };
  r.app.hooks.hud_show = [&](bool s) { hud_shown.push_back(s); };
  r.app.hooks.hud_frame = [](double) { throw std::runtime_error("no glyphs"); };
  r.app.render();
  EXPECT_EQ(errors, (std::vector<std::string>{"hud frame: std::runtime_error: no glyphs"}));
  EXPECT_EQ(hud_shown, (std::vector<bool>{false}));
  EXPECT_EQ(r.strip.placed, 0);
}

// Each command is guarded separately: the exception from the settings hook is reported under the
// step name "command", and the start queued after it still runs in the same frame.
TEST(OverlayFrame, AFailingStepIsReportedWithItsNameTypeAndTextAndTheFrameGoesOn) {
  Rig r;
  std::vector<std::string> errors;
  r.app.report_error = [&](const std::string& e) { errors.push_back(e); };
  r.app.hooks.open_settings = [] { throw std::invalid_argument("no window"); };
  r.queue.put("settings");
  r.queue.put("start");
  r.app.render();
  EXPECT_EQ(errors, (std::vector<std::string>{"command: std::invalid_argument: no window"}));
  EXPECT_TRUE(r.model.started());
}

// The press fixes the distance from corner to pointer, here 100 across and 18 down, and each move
// subtracts it: pointer (480, 90) gives corner (380, 72). Negative results are kept as they are,
// since a monitor left of the primary one has negative coordinates. A release without movement
// writes no file.
TEST(OverlayDrag, AMovedStripSavesACustomPositionAndAClickSavesNothing) {
  Rig r;
  auto file = r.dir / "overlay_config.json";
  r.app.drag_press({500, 30}, {400, 12});
  EXPECT_FALSE(r.app.drag_release({400, 12}));
  EXPECT_FALSE(std::filesystem::exists(file));

  r.app.drag_press({500, 30}, {400, 12});
  EXPECT_EQ(r.app.drag_move({480, 90}), (ScreenPoint{380, 72}));
  EXPECT_EQ(r.app.drag_move({-300, 100}), (ScreenPoint{-400, 82}));
  EXPECT_TRUE(r.app.drag_release({-400, 82}));
  // Read back from disk rather than from cfg, so the check covers the saving and not only the
  // change in memory.
  const Json saved = settings_json(load_config(file));
  EXPECT_EQ(saved["x"].get<int>(), -400);
  EXPECT_EQ(saved["y"].get<int>(), 82);
  EXPECT_EQ(saved["position"].get<std::string>(), "custom");
  // The release ended the drag, so later pointer movement yields no position.
  EXPECT_FALSE(r.app.drag_move({0, 0}));
}

// An empty version string counts as no release and leaves the five usual entries. A real one puts
// the download entry and an empty label in front, which moves Settings from index 0 to index 2.
// "Forget learned data" is listed even though this rig has no learned folder.
TEST(OverlayMenu, DownloadEntryComesFirstWhenAReleaseIsAvailable) {
  Rig r;
  int settings = 0;
  r.app.hooks.open_settings = [&] { ++settings; };
  auto labels = [&] {
    std::vector<std::string> out;
    for (const auto& e : r.app.build_menu()) out.push_back(e.label);
    return out;
  };
  EXPECT_EQ(labels(),
            (std::vector<std::string>{"Settings\u2026", "Hide", "Forget learned data", "", "Quit overlay"}));
  r.app.state.update.set("");
  EXPECT_EQ(labels().size(), 5u);
  r.app.state.update.set("1.8.40");
  EXPECT_EQ(labels(), (std::vector<std::string>{"Download v1.8.40 \u2026", "", "Settings\u2026", "Hide",
                                                "Forget learned data", "", "Quit overlay"}));
  r.app.build_menu()[2].run();
  EXPECT_EQ(settings, 1);
  r.app.render();
  EXPECT_NE(r.face().status.text.find("v1.8.40 available (you have v" + std::string(OVERLAY_VERSION) +
                                      ") \u2014 right-click to download"),
            std::string::npos);
}

// Returns a copy because the menu is built anew for each call and is gone after the loop. A
// missing label fails the test without stopping it, and the caller gets a default entry.
MenuEntry menu_entry(Overlay& app, std::string_view label) {
  for (MenuEntry& e : app.build_menu()) {
    if (e.label == label) return e;
  }
  ADD_FAILURE() << "no menu entry " << label;
  return {};
}

// The order is what counts here: the hook checks that the folder is already gone when the readers
// are reloaded, as they would otherwise pick up the learned files again. The parent folder, which
// also holds the settings file, must survive.
TEST(OverlayMenu, ForgetLearnedDataRemovesTheFolderReloadsAndSaysSoForAWhile) {
  Rig r;
  const auto learned = r.dir / "overlay_learned";
  std::filesystem::create_directories(learned / "glyphs");
  test_support::TempDir::write(learned / "glyphs" / "0.png", "x");
  int reloads = 0;
  r.app.hooks.reload_assets = [&] {
    EXPECT_FALSE(std::filesystem::exists(learned));  // the readers are made again without the files
    ++reloads;
  };
  menu_entry(r.app, "Forget learned data").run();
  EXPECT_FALSE(std::filesystem::exists(learned));
  EXPECT_TRUE(std::filesystem::exists(r.dir.path()));
  EXPECT_EQ(reloads, 1);
  r.app.render();
  EXPECT_NE(r.face().status.text.find("Learned data forgotten."), std::string::npos);
  r.clock.t += NOTICE_SECS + 0.1;
  r.app.render();
  EXPECT_EQ(r.face().status.text.find("Learned data"), std::string::npos);
}

TEST(OverlaySettingsNote, ForgettingIsConfirmedBesideTheButtonForAWhileAndLeavesNothingToForget) {
  Rig r;
  const auto learned = r.dir / "overlay_learned";
  EXPECT_FALSE(r.app.has_learned_data());
  std::filesystem::create_directories(learned);
  EXPECT_FALSE(r.app.has_learned_data());  // an empty folder holds nothing to forget
  std::filesystem::create_directories(learned / "maps");
  test_support::TempDir::write(learned / "maps" / "pit.png", "x");
  EXPECT_TRUE(r.app.has_learned_data());
  EXPECT_EQ(r.app.settings_note(), ColouredText{});

  r.app.forget_learned();
  EXPECT_FALSE(std::filesystem::exists(learned));
  EXPECT_FALSE(r.app.has_learned_data());
  EXPECT_EQ(r.app.settings_note(), (ColouredText{"Learned data forgotten.", UI_TEXT}));
  r.clock.t += NOTICE_SECS + 0.1;
  EXPECT_EQ(r.app.settings_note(), ColouredText{});
}

// The promise is never fulfilled, so the session stays busy and its note remains available
// underneath the passing notice. The notice wins while it lasts and the note returns after 5.1 s.
TEST(OverlaySettingsNote, ClockLearningsNoteReturnsOnceTheNoticeHasPassed) {
  Rig r;
  std::promise<ClockLearning> answer;
  ClockLearnSession session([&](const LearnedGlyphs& g) { r.app.keep_learned_clock(g); },
                            [&](std::unique_ptr<ClockLearner>) { return answer.get_future(); });
  r.app.learning = &session;
  r.app.learn_clock();
  const ColouredText learning = learn_note_line(r.app.learning_note());
  ASSERT_FALSE(learning.text.empty());
  r.app.forget_learned();  // nothing learned yet: forgetting still confirms
  EXPECT_EQ(r.app.settings_note(), (ColouredText{"Learned data forgotten.", UI_TEXT}));
  r.clock.t += NOTICE_SECS + 0.1;
  EXPECT_EQ(r.app.settings_note(), learn_note_line(r.app.learning_note()));
  EXPECT_EQ(r.app.settings_note().colour, UI_AMBER);
}

// Forgetting goes on when the reload throws: the error is logged once, with the cause, and the
// status line asks for a restart because the old readers are still in use.
TEST(OverlayMenu, AReloadThatFailsIsLoggedAndTheNoticeSaysToRestart) {
  Rig r;
  std::vector<std::string> errors;
  r.app.report_error = [&](const std::string& what) { errors.push_back(what); };
  r.app.hooks.reload_assets = [] { throw std::runtime_error("cannot decode image glyphs/0.png"); };
  menu_entry(r.app, "Forget learned data").run();
  r.app.render();
  EXPECT_NE(r.face().status.text.find("restart the overlay"), std::string::npos);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("glyphs/0.png"), std::string::npos);
}

TEST(OverlayMenu, LearnClockDigitsStartsASessionWhoseNoteLeadsTheStatusLineAndKeepsWhatItLearns) {
  Rig r;
  EXPECT_EQ(r.app.learning_note(), std::nullopt);
  for (const MenuEntry& e : r.app.build_menu()) EXPECT_NE(e.label, "Learn clock digits");  // no session
  std::promise<ClockLearning> answer;
  ClockLearnSession session([&](const LearnedGlyphs& g) { r.app.keep_learned_clock(g); },
                            [&](std::unique_ptr<ClockLearner>) { return answer.get_future(); });
  r.app.learning = &session;
  int reloads = 0;
  r.app.hooks.reload_assets = [&] { ++reloads; };
  r.press("start");  // a running match shows no hints, the note all the same
  menu_entry(r.app, "Learn clock digits").run();
  r.app.render();
  EXPECT_EQ(r.face().status.text,
            "no room \u2014 solo   LEARNING CLOCK DIGITS (16 S): KEEP PLAYING WITH THE CLOCK ON SCREEN");
  EXPECT_EQ(learn_note_line(r.app.learning_note()),
            (ColouredText{"LEARNING CLOCK DIGITS (16 S): KEEP PLAYING WITH THE CLOCK ON SCREEN", UI_AMBER}));

  // The session is handed a time ahead of the rig's clock to reach the end of learning at once.
  // The answer is set only after this call, so it is the next frame that finds it and keeps the
  // glyphs.
  session.frame(r.clock.t + clock_learning::LEARN_SECS);
  LearnedGlyphs glyphs;
  // The index is the digit itself: slot 7 becomes glyphs/7.png and the 7 in the final note.
  glyphs.digits[7] = GreyImage(20, 30, 128);
  answer.set_value({glyphs, ""});
  session.frame(r.clock.t + clock_learning::LEARN_SECS);
  EXPECT_TRUE(std::filesystem::exists(r.dir / "overlay_learned" / "glyphs" / "7.png"));
  EXPECT_EQ(reloads, 1);
  // Brings the rig's clock level with the time the session was given, so the note is read at the
  // matching moment.
  r.clock.t += clock_learning::LEARN_SECS;
  r.app.render();
  EXPECT_EQ(r.face().status.text, "no room \u2014 solo   LEARNED CLOCK DIGITS: 7");
}

TEST(OverlayLearning, ALearnedClockThatCannotBeKeptSaysWhy) {
  Rig r;
  LearnedGlyphs glyphs;
  glyphs.digits[0] = GreyImage(20, 30, 128);
  // Calls keep_learned_clock anew each time and turns the outcome into text, with "kept" standing
  // for no exception.
  auto reason = [&] {
    try {
      r.app.keep_learned_clock(glyphs);
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("kept");
  };
  // The learned folder cannot be made where a file stands.
  test_support::TempDir::write(r.dir / "overlay_learned", "x");
  // Only the beginning is compared, because the rest of the message comes from the failure itself
  // and may differ between systems.
  EXPECT_EQ(reason().rfind("the learned digits could not be saved: ", 0), 0u) << reason();
  std::filesystem::remove(r.dir / "overlay_learned");
  r.app.hooks.reload_assets = [] { throw std::runtime_error("cannot decode image glyphs/0.png"); };
  EXPECT_EQ(reason(), "the learned digits could not be loaded (see the error log)");
}

// The setting is matched without regard to case or surrounding blanks, and a missing one means the
// HUD. Without a layered window the strip is used whatever the setting says.
TEST(OverlayStyle, HudOnlyWhenAvailableAndAskedFor) {
  using test_support::settings_with;
  EXPECT_EQ(decide_style(settings_with({{"style", " HUD "}}), true), Style::hud);
  EXPECT_EQ(decide_style(settings_with(Json::object()), true), Style::hud);
  EXPECT_EQ(decide_style(settings_with({{"style", "strip"}}), true), Style::strip);
  EXPECT_EQ(decide_style(settings_with({{"style", "hud"}}), false), Style::strip);
}

// The id is the time in milliseconds modulo 100,000,000, padded with zeros: 1765812345.678 s is
// 1765812345678 ms, whose last eight digits are 12345678. The same id therefore comes round again
// after 100,000 s, a little under 28 hours.
TEST(ClientId, EightDigitsOfTheMilliseconds) {
  EXPECT_EQ(make_client_id(1765800000.1234), "ov00000123");
  EXPECT_EQ(make_client_id(0.042), "ov00000042");
  EXPECT_EQ(make_client_id(1765812345.678), "ov12345678");
}

}  // namespace
}  // namespace quorvel
