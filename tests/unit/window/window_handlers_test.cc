/*
 * Tests the window, menu, run-event and setup handlers against FakeApp and FakeWindow: the exact
 * order of window operations each entry point records, that one failing step does not stop the
 * later ones, and that unknown events and ids do nothing. Setup is checked for its call order,
 * tray settings and stop at the first failing step, and exit_app for falling back to an immediate
 * exit when the exit request is refused.
 */
#include "backend/src/window_handlers.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/unit/support/fake_app.h"

namespace {

using Ops = std::vector<std::string>;

// Every entry point but reopen runs unminimize, show, focus; reopen skips unminimize. No case
// requests an exit.
TEST(WindowOperations, OrderPerEntryPoint) {
  struct Case {
    const char* label;
    std::function<void(fake::FakeApp&)> run;
    Ops ops;
  };
  const Case cases[] = {
      {"show_main_window",
       [](fake::FakeApp& a) { quillbox::show_main_window(a); },
       {"unminimize", "show", "focus"}},
      {"tray entry show",
       [](fake::FakeApp& a) { quillbox::handle_menu_event(a, shell::MenuEvent{"show"}); },
       {"unminimize", "show", "focus"}},
      {"second launch",
       [](fake::FakeApp& a) {
         quillbox::on_second_instance(a, {"quillbox", "--x"}, "/tmp");
       },
       {"unminimize", "show", "focus"}},
      {"second launch on a worker",
       [](fake::FakeApp& a) {
         // The worker is joined and drain() is never called, so the ops must already be on the
         // window when join returns.
         std::thread([&a] { quillbox::on_second_instance(a, {}, ""); }).join();
       },
       {"unminimize", "show", "focus"}},
      {"reopen",
       [](fake::FakeApp& a) {
         quillbox::handle_run_event(a, shell::RunEvent{shell::RunEventKind::kReopen, {}, true});
       },
       {"show", "focus"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fake::FakeApp app;
    c.run(app);
    EXPECT_EQ(app.window()->ops(), c.ops);
    EXPECT_TRUE(app.exit_requests().empty());
  }
}

TEST(WindowOperations, EachStepIsTriedAfterAFailure) {
  // The fake records failing calls too, so the full sequence shows that a failure in any one step
  // does not stop the steps after it.
  for (const char* failing : {"unminimize", "show", "focus"}) {
    SCOPED_TRACE(failing);
    fake::FakeApp app;
    app.window()->fail(failing);
    quillbox::show_main_window(app);
    EXPECT_EQ(app.window()->ops(), (Ops{"unminimize", "show", "focus"}));
  }
  fake::FakeApp app;
  app.window()->fail("show");
  // Reopen with a failing show still goes on to focus.
  quillbox::handle_run_event(app, shell::RunEvent{shell::RunEventKind::kReopen, {}, false});
  EXPECT_EQ(app.window()->ops(), (Ops{"show", "focus"}));
}

// Of the run events, only reopen touches the window; these kinds leave both the window and the
// exit record untouched.
TEST(WindowOperations, OtherRunEventsAreIgnored) {
  for (auto kind : {shell::RunEventKind::kReady, shell::RunEventKind::kExitRequested,
                    shell::RunEventKind::kExit, shell::RunEventKind::kWindowEvent,
                    shell::RunEventKind::kOther}) {
    SCOPED_TRACE(static_cast<int>(kind));
    fake::FakeApp app;
    quillbox::handle_run_event(app, shell::RunEvent{kind, 0, false});
    EXPECT_TRUE(app.window()->ops().empty());
    EXPECT_TRUE(app.exit_requests().empty());
  }
}

TEST(WindowOperations, CloseRequestHidesInsteadOfClosing) {
  // The close is prevented in both cases: hide is attempted, and its failure does not let the
  // window close.
  for (bool hide_fails : {false, true}) {
    SCOPED_TRACE(hide_fails);
    fake::FakeWindow window;
    if (hide_fails) window.fail("hide");
    bool prevented = false;
    quillbox::handle_window_event(
        window, shell::WindowEvent{shell::WindowEventKind::kCloseRequested, false, &prevented});
    EXPECT_TRUE(prevented);
    EXPECT_EQ(window.ops(), Ops{"hide"});
  }
}

TEST(WindowOperations, OtherWindowEventsAreIgnored) {
  for (auto kind : {shell::WindowEventKind::kFocused, shell::WindowEventKind::kUnfocused,
                    shell::WindowEventKind::kResized, shell::WindowEventKind::kMoved,
                    shell::WindowEventKind::kDestroyed}) {
    SCOPED_TRACE(static_cast<int>(kind));
    fake::FakeWindow window;
    bool prevented = false;
    quillbox::handle_window_event(window, shell::WindowEvent{kind, true, &prevented});
    EXPECT_FALSE(prevented);
    EXPECT_TRUE(window.ops().empty());
  }
}

TEST(MenuEvents, OnlyExactIdsAct) {
  // Ids are compared exactly: case, surrounding whitespace, prefixes and the window label "main"
  // all fall through with no effect.
  for (const char* id : {"Show", "quit ", "show\n", "SHOW", "Quit", " quit", "sho", "", "main"}) {
    SCOPED_TRACE(id);
    fake::FakeApp app;
    quillbox::handle_menu_event(app, shell::MenuEvent{id});
    EXPECT_TRUE(app.window()->ops().empty());
    EXPECT_TRUE(app.exit_requests().empty());
  }
  fake::FakeApp app;
  // Quit asks for exit code 0 and leaves the window alone.
  quillbox::handle_menu_event(app, shell::MenuEvent{"quit"});
  EXPECT_EQ(app.exit_requests(), std::vector<int>{0});
  EXPECT_TRUE(app.window()->ops().empty());
}

TEST(MainWebviewWindow, MissingOrForeignWindowDoesNothing) {
  struct Case {
    const char* label;
    std::function<void(fake::FakeApp&)> arrange;
  };
  const Case cases[] = {
      {"no window", [](fake::FakeApp& a) { a.remove_window(); }},
      {"foreign web view beside its own",
       [](fake::FakeApp& a) {
         // A web view with another label, even beside "main", makes the window count as foreign.
         a.window()->webview_labels_ = {"main", "other"};
       }},
      {"foreign web view only", [](fake::FakeApp& a) { a.window()->webview_labels_ = {"other"}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fake::FakeApp app;
    // Taken before arrange, since remove_window() empties what app.window() returns; this copy
    // still records anything the handlers do to it.
    auto window = app.window();
    c.arrange(app);
    EXPECT_EQ(quillbox::main_webview_window(app), nullptr);
    quillbox::show_main_window(app);
    quillbox::handle_menu_event(app, shell::MenuEvent{"show"});
    quillbox::on_second_instance(app, {}, "");
    quillbox::handle_run_event(app, shell::RunEvent{shell::RunEventKind::kReopen, {}, false});
    EXPECT_TRUE(window->ops().empty());
  }
  fake::FakeApp app;
  // With the fake untouched, the lookup returns the app's own window.
  EXPECT_EQ(quillbox::main_webview_window(app), app.window());
}

TEST(SetupApp, BuildsTheTrayWithItsSettings) {
  fake::FakeApp app;
  // 32 by 32 pixels at 4 bytes each is 4096 bytes, all set to 7, so the tray icon can be matched
  // byte for byte against it.
  app.context_.default_window_icon = shell::Icon{std::vector<std::uint8_t>(32 * 32 * 4, 7), 32, 32};

  ASSERT_TRUE(quillbox::setup_app(app));
  // Both items are made before the menu that holds them and the tray comes last; exactly one
  // deep-link listener is registered.
  EXPECT_EQ(app.calls_, (Ops{"menu_item:show", "menu_item:quit", "menu", "tray:main"}));
  EXPECT_EQ(app.listeners_["deep-link://new-url"].size(), 1u);

  ASSERT_TRUE(app.tray_);
  const shell::TrayIconSpec& tray = *app.tray_;
  EXPECT_EQ(tray.id, "main");
  EXPECT_EQ(tray.tooltip, "Quillbox");
  EXPECT_EQ(tray.title, std::nullopt);
  EXPECT_FALSE(tray.icon_as_template);
  EXPECT_TRUE(tray.menu_on_left_click);
  EXPECT_EQ(tray.icon.width, 32u);
  EXPECT_EQ(tray.icon.height, 32u);
  EXPECT_EQ(tray.icon.rgba, app.context_.default_window_icon.rgba);
  ASSERT_EQ(tray.menu.items.size(), 2u);
  EXPECT_EQ(tray.menu.items[0].id, "show");
  EXPECT_EQ(tray.menu.items[0].text, "Quillboxを表示");
  EXPECT_TRUE(tray.menu.items[0].enabled);
  EXPECT_EQ(tray.menu.items[1].id, "quit");
  EXPECT_EQ(tray.menu.items[1].text, "終了");
  EXPECT_TRUE(tray.menu.items[1].enabled);

  ASSERT_TRUE(tray.on_menu_event);
  // The tray's callback routes "show" into the same unminimize, show, focus sequence as the other
  // entry points.
  tray.on_menu_event(app, shell::MenuEvent{"show"});
  EXPECT_EQ(app.window()->ops(), (Ops{"unminimize", "show", "focus"}));
}

TEST(SetupApp, FirstFailureStopsTheLaterSteps) {
  struct Case {
    const char* step;
    const char* error;
    Ops calls;
  };
  // Each case fails one step: calls_ ends at that step, since the fake records before failing, and
  // the fake's error text comes back unchanged.
  const Case cases[] = {
      {"menu_item:show", "menu item show failed", {"menu_item:show"}},
      {"menu_item:quit", "menu item quit failed", {"menu_item:show", "menu_item:quit"}},
      {"menu", "menu failed", {"menu_item:show", "menu_item:quit", "menu"}},
      {"tray", "tray icon failed", {"menu_item:show", "menu_item:quit", "menu", "tray:main"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    fake::FakeApp app;
    app.fail_step_ = c.step;
    shell::Status status = quillbox::setup_app(app);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), c.error);
    EXPECT_EQ(app.calls_, c.calls);
    EXPECT_FALSE(app.tray_);
  }
}

TEST(ExitApp, PostsExitZero) {
  fake::FakeApp app;
  quillbox::exit_app(app);
  EXPECT_EQ(app.exit_requests(), std::vector<int>{0});
}

TEST(ExitApp, ExitsAtOnceWithZeroWhenPostingFails) {
  fake::FakeApp app;
  app.exit_refused_ = true;
  try {
    // With the request refused, exit_app must call exit_now(0), which the fake turns into an
    // ExitNow exception; returning normally fails the test.
    quillbox::exit_app(app);
    ADD_FAILURE() << "exit_app returned although the exit request failed";
  } catch (const fake::FakeApp::ExitNow& exit) {
    EXPECT_EQ(exit.code, 0);
  }
  // The refused request is still recorded with code 0 before the fallback.
  EXPECT_EQ(app.exit_requests(), std::vector<int>{0});
}

}  // namespace
