/*
 * Drives the bridge through BridgeHarness, which sends calls as a page would and records in
 * page_log, in order, what reaches that page. The BridgeDispatch tests use the program's real
 * commands, with recorders in place of ending the program and opening things; the other tests
 * register small components of their own. Since answers travel through the main loop, a test that
 * uses send must drain the loop before it looks at the outcome. Together they pin the refusal
 * texts, the order of messages and answers, the inline limits, the run modes and what happens once
 * a view is detached.
 */
#include "bridge/bridge.h"
#include "bridge/page_scripts.h"
#include "commands/app_info.h"
#include "commands/bridge_fixture.h"
#include "commands/opener.h"
#include "commands/process.h"
#include "commands/program_commands.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace brambledock::bridge {
namespace {

using test_support::BridgeHarness;
// The dispatch is tested with the program's real commands.
using commands::AppInfo;
using commands::DesktopOpener;
using commands::main_window_permissions;
using commands::make_app_component;
using commands::make_opener_component;
using commands::make_process_component;
using commands::make_program_commands;
using commands::TestCommands;

// A program that never really ends: what the process commands ask for is recorded.
struct RecordingEnding {
    // The callbacks below write here through this, so the object must stay where it was built and
    // outlive the component that was given them.
    std::vector<std::string> requests;
    commands::ProgramEnding ending{
        .request_restart = [this] { requests.emplace_back("restart"); },
        .request_exit = [this](int code) { requests.push_back("exit " + std::to_string(code)); },
    };
};

class BridgeDispatch : public ::testing::Test {
protected:
    // Registers real components, so expected texts come from the same code the program runs.
    // TestCommands::Include is needed for test_stream, which the streaming test calls by its plain
    // name.
    BridgeDispatch() {
        h.bridge.set_program_commands(make_program_commands(TestCommands::Include));
        h.bridge.register_component(make_process_component(process.ending));
        h.bridge.register_component(
            make_app_component(AppInfo{"BrambleDock", "0.1.1", "com.example", "unknown"}));
        // The opener gets a permission set of its own besides the bridge's: the bridge decides
        // whether open_url may be called at all, the component which URLs it accepts. The first
        // two fakes record what they were asked to open; the third only reports success.
        h.bridge.register_component(make_opener_component(
            main_window_permissions(), DesktopOpener{[this](const std::string& uri) {
                                                         opened.push_back(uri);
                                                         return Result<Ok>(Ok{});
                                                     },
                                                     [this](const std::filesystem::path& path) {
                                                         opened.push_back(path.string());
                                                         return Result<Ok>(Ok{});
                                                     },
                                                     [](const auto&) { return Result<Ok>(Ok{}); }}));
    }

    // Declared before the harness so that both recorders are destroyed after it; the registered
    // components hold callbacks that point into them.
    RecordingEnding process;
    std::vector<std::string> opened;
    BridgeHarness h;
};

TEST_F(BridgeDispatch, AnswersOrRefusesEachCallWithItsText) {
    struct Case {
        std::string command;
        Json args;
        bool ok;
        Json answer; // the exact answer, or for a text ending in "…" its beginning
    };
    // The refusals follow the order of checks in Core::handle. plugin:opener|nothing lacks a
    // grant, so it gets the ACL text although opener is registered. plugin:tray|new is granted but
    // has no component here, and plugin:app|register_listener is granted while its component lacks
    // the command; each gets its own not-found text.
    const std::vector<Case> cases = {
        {"greet", {{"name", "Ana"}}, true, "Hello, Ana! You've been greeted from C++!"},
        {"greet", {{"name", ""}}, true, "Hello, ! You've been greeted from C++!"},
        {"greet", Json::object(), false,
         "invalid args `name` for command `greet`: command greet missing required key name"},
        {"greet",
         {{"name", 5}},
         false,
         "invalid args `name` for command `greet`: type must be string, but is number"},
        {"grete", Json::object(), false, "Command grete not found"},
        {"plugin:process|exit", {{"code", 0}}, false, "Command plugin:process|exit not allowed by ACL"},
        {"plugin:opener|open_path",
         {{"path", "/etc/passwd"}},
         false,
         "Command plugin:opener|open_path not allowed by ACL"},
        {"plugin:opener|nothing", Json::object(), false, "Command plugin:opener|nothing not allowed by ACL"},
        {"plugin:noslash", Json::object(), false, "Command plugin:noslash not allowed by ACL"},
        {"plugin:tray|new", Json::object(), false, "plugin tray not found"},
        {"plugin:window|title", Json::object(), false, "plugin window not found"},
        {"plugin:app|register_listener", Json::object(), false, "Command register_listener not found"},
        {"plugin:app|version", Json::object(), true, "0.1.1"},
        {"plugin:app|identifier", Json::object(), true, "com.example"},
        {"plugin:resources|close", {{"rid", 7}}, false, "resource id 7 is invalid"},
        {"plugin:resources|close",
         {{"rid", "7"}},
         false,
         "invalid args `rid` for command `close`: type must be integer, but is string"},
    };
    for (const auto& c : cases) {
        const auto answer = h.call(c.command, c.args);
        // Even a refused call must be answered; only a wrong key or a command that ends the
        // program leaves the page waiting.
        ASSERT_TRUE(answer.has_value()) << c.command;
        EXPECT_EQ(answer->ok, c.ok) << c.command << " " << c.args;
        EXPECT_EQ(answer->body.json(), c.answer) << c.command << " " << c.args;
    }
    EXPECT_TRUE(process.requests.empty()) << "the refused exit must not end anything";
    // open_path was refused by the bridge, so the recorder behind the opener component must not
    // have seen the path.
    EXPECT_TRUE(opened.empty());
}

// Tries keys of several lengths, the empty one included, and expects the same outcome for each: no
// answer, leave_unanswered run, and one line of error output.
TEST_F(BridgeDispatch, WrongKeyGetsNoAnswerAndOneErrorLineWithoutTheSecret) {
    for (const std::string key :
         {"00000000000000000000", "0123456789abcdefghi", "", "0123456789abcdefghijk"}) {
        // Emptied for each key, so the newline count below covers this call alone.
        h.errors.str("");
        const auto outcome = h.send("greet", {{"name", "Ana"}}, std::string(test_support::test_origin), key);
        h.loop.drain();
        EXPECT_FALSE(outcome->answer.has_value()) << key;
        EXPECT_TRUE(outcome->left_unanswered) << key;
        const auto line = h.errors.str();
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        // The received key is quoted in the line, so an empty key still shows, as a pair of
        // quotes. These keys are short and printable, so nothing in them is escaped or cut.
        EXPECT_NE(line.find("\"" + key + "\""), std::string::npos) << line;
        // The expected key is a secret of the run; it may only show inside a received key.
        const bool received_holds_it = key.find(test_support::test_key) != std::string::npos;
        EXPECT_TRUE(received_holds_it || line.find(test_support::test_key) == std::string::npos) << line;
    }
    // Even a granted command with a good origin runs nothing without the key.
    h.send("plugin:process|restart", Json::object(), std::string(test_support::test_origin), "x");
    // Draining gives anything that was posted by mistake the chance to run before the recorder is
    // checked.
    h.loop.drain();
    EXPECT_TRUE(process.requests.empty());
}

TEST_F(BridgeDispatch, PagesOfAnotherOriginGetNoCommand) {
    for (const std::string origin :
         {"https://evil.example", "null", "", "bramble://localhost.evil", "http://localhost"}) {
        for (const std::string command : {"greet", "plugin:process|restart", "plugin:app|version"}) {
            // The same arguments serve all three commands, because the origin check returns before
            // a body is decoded.
            const auto answer = h.call(command, {{"name", "Ana"}}, origin);
            ASSERT_TRUE(answer.has_value());
            EXPECT_FALSE(answer->ok) << origin << " " << command;
            EXPECT_EQ(answer->body.json(), "Command " + command + " not allowed by ACL");
        }
    }
    EXPECT_TRUE(process.requests.empty());
}

// A successful restart leaves the page without an answer on purpose: the sink's leave_unanswered
// runs instead, and the request is recorded exactly once.
TEST_F(BridgeDispatch, RestartAsksTheLoopToEndWithTheMarkerAndNeverAnswers) {
    const auto outcome = h.send("plugin:process|restart", Json::object());
    h.loop.drain();
    EXPECT_FALSE(outcome->answer.has_value());
    EXPECT_TRUE(outcome->left_unanswered);
    EXPECT_EQ(process.requests, std::vector<std::string>{"restart"});
}

// The command itself is granted, so a refusal here comes from the opener's URL scope and carries
// its own text, not the ACL one. Matching is strict: HTTPS in capitals and a leading space are
// both refused.
TEST_F(BridgeDispatch, OpenUrlOpensOnlyInsideItsScope) {
    const std::vector<std::pair<std::string, bool>> urls = {
        {"https://example.com/page?q=1", true}, {"http://example.com", true},
        {"mailto:someone@example.com", true},   {"tel:+33123456789", true},
        {"file:///etc/passwd", false},          {"javascript:alert(1)", false},
        {"HTTPS://example.com", false},         {"ftp://example.com", false},
        {" https://example.com", false},        {"data:text/html,<b>x</b>", false},
    };
    for (const auto& [url, allowed] : urls) {
        // Emptied for each URL, so the checks below see only what this call opened.
        opened.clear();
        const auto answer = h.call("plugin:opener|open_url", {{"url", url}});
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->ok, allowed) << url;
        if (allowed) {
            // The opener must receive the URL exactly as the page sent it, and once.
            EXPECT_EQ(opened, std::vector<std::string>{url});
            EXPECT_TRUE(answer->body.json().is_null());
        } else {
            EXPECT_TRUE(opened.empty()) << url;
            EXPECT_EQ(answer->body.json(), "Not allowed to open url " + url);
        }
    }
}

// The replacement has only version, so name must be gone afterwards: registering swaps the whole
// component and does not merge commands. The not-found text, rather than the ACL one, shows that
// the grant outlives the component's commands.
TEST_F(BridgeDispatch, RegisteringAComponentUnderATakenNameReplacesIt) {
    Component replacement("app");
    replacement.add("version", RunOn::MainThread, [](Invocation&) -> Payload { return "9.9.9"; });
    h.bridge.register_component(std::move(replacement));
    EXPECT_EQ(h.call("plugin:app|version")->body.json(), "9.9.9");
    EXPECT_EQ(h.call("plugin:app|name")->body.json(), "Command name not found");
}

TEST_F(BridgeDispatch, StreamedChannelMessagesReachThePageInOrderBeforeTheAnswer) {
    const std::uint32_t channel = 77;
    const auto answer =
        h.call("test_stream", {{"onEvent", "__CHANNEL__:77"}, {"count", 1000}, {"largeEvery", 250}});
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->body.json(), 1000);
    // 1000 messages, the end marker and the answer make 1002 entries.
    ASSERT_EQ(h.page_log.size(), 1002U);
    for (std::uint64_t i = 0; i < 1000; ++i) {
        // With largeEvery at 250, messages 0, 250, 500 and 750 are large and must arrive as fetch
        // scripts; the other 996 are sent inline.
        const bool large = i % 250 == 0;
        const auto& script = h.page_log[i];
        if (large)
            EXPECT_TRUE(script.starts_with("window.__BRAMBLE_INTERNALS__.fetchChannelData(77, ")) << script;
        else
            EXPECT_EQ(script, channel_message_script(channel, i, "{\"n\":" + std::to_string(i) + "}"));
        // Large messages were matched only by their beginning above; this ties each of them to its
        // own index too, so a swapped pair would be noticed.
        EXPECT_TRUE(script.ends_with(", " + std::to_string(i) + ")") ||
                    script.ends_with(std::to_string(i) + "})"))
            << script;
    }
    // The end marker carries index 1000, one past the last message, 999, and comes before the
    // answer.
    EXPECT_EQ(h.page_log[1000], channel_end_script(channel, 1000));
    EXPECT_EQ(h.page_log[1001], "answer ok");
}

TEST(BridgeChannel, LargeMessagesWaitOnTheHostUntilFetchedOnce) {
    PermissionSet permissions = main_window_permissions();
    // The probe is not part of the program's grants, so without this line the bridge would refuse
    // it before looking it up.
    permissions.grant("main", "plugin:probe|send");
    BridgeHarness h(std::move(permissions));
    Component probe("probe");
    // Sends each given message through the channel in order. It does not end the channel itself,
    // yet an end marker is expected after the last message.
    probe.add("send", RunOn::MainThread, [](Invocation& call) -> Payload {
        const auto channel = call.channel("onEvent");
        // The messages arrive as JSON, where bytes can only be an array of numbers; turning arrays
        // back into Bytes lets one list exercise both the JSON and the byte limit.
        for (const auto& message : call.args().get<std::vector<Json>>("messages"))
            channel.send(message.is_string() ? Payload(message) : Payload(message.get<Bytes>()));
        return nullptr;
    });
    h.bridge.register_component(std::move(probe));

    // A JSON string's text is its characters plus two quotes.
    const auto text_of_size = [](std::size_t size) { return Json(std::string(size - 2, 'x')); };
    struct Case {
        Json message;
        bool inline_delivery;
    };
    // One below each limit must go inline and exactly the limit must be fetched. Byte messages are
    // measured by their raw size, not by the longer script text they turn into.
    const std::vector<Case> cases = {
        {text_of_size(inline_json_limit - 1), true},
        {text_of_size(inline_json_limit), false},
        {Json(Bytes(inline_bytes_limit - 1, 7)), true},
        {Json(Bytes(inline_bytes_limit, 7)), false},
    };
    Json messages = Json::array();
    for (const auto& c : cases)
        messages.push_back(c.message);
    ASSERT_TRUE(h.call("plugin:probe|send", {{"onEvent", "__CHANNEL__:5"}, {"messages", messages}})->ok);

    ASSERT_EQ(h.page_log.size(), cases.size() + 2); // the messages, the end marker, the answer
    // Mirrors the bridge's own counter, which moves only for fetched messages: index 1 gets
    // payload id 1 and index 3 gets id 2, while the inline messages use none.
    std::uint64_t payload_id = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& script = h.page_log[i];
        const bool fetched = script.starts_with("window.__BRAMBLE_INTERNALS__.fetchChannelData(5, ");
        EXPECT_EQ(!fetched, cases[i].inline_delivery) << i;
        if (!fetched)
            continue;
        EXPECT_EQ(script, channel_fetch_script(5, ++payload_id, i));
        // Fetching is an ordinary call with the payload id as its argument, and the stored message
        // is its answer.
        const auto first = h.call(std::string(channel_fetch_command), {{"id", payload_id}});
        ASSERT_TRUE(first.has_value() && first->ok) << i;
        // A byte payload comes back as bytes, so it is turned into a JSON array again to compare
        // it with the case.
        if (first->body.is_bytes())
            EXPECT_EQ(Json(first->body.bytes()), cases[i].message);
        else
            EXPECT_EQ(first->body.json(), cases[i].message);
        // The first fetch removed the entry, so asking again must name the id as not found.
        const auto again = h.call(std::string(channel_fetch_command), {{"id", payload_id}});
        EXPECT_EQ(again->body.json(), "channel message " + std::to_string(payload_id) + " not found");
    }
    EXPECT_EQ(payload_id, 2U);
    // The fetch needs no grant, but still the key.
    const auto keyless =
        h.send(std::string(channel_fetch_command), {{"id", 1}}, std::string(test_support::test_origin), "");
    h.loop.drain();
    EXPECT_FALSE(keyless->answer.has_value());
}

// Covers the three ways to run a command, inline, on a worker and deferred, each with a success
// and a failure, and then a resource's life from adding to closing.
TEST(BridgeAnswers, CommandsAnswerThroughTheirRunModeAndFailuresBecomeTexts) {
    PermissionSet permissions;
    // These tests start from an empty permission set, so each probe command needs its own grant.
    for (const auto* command : {"main_ok", "worker_ok", "worker_throws", "std_throws", "deferred_later",
                                "deferred_throws", "deferred_forgets", "resource_add", "resource_get"})
        permissions.grant("main", std::string("plugin:t|") + command);
    permissions.grant("main", "plugin:resources|close");
    BridgeHarness h(std::move(permissions));

    const auto main_thread = std::this_thread::get_id();
    // Atomic because the worker writes it while the test thread reads it.
    std::atomic<bool> worker_ran_elsewhere = false;
    // Keeps the deferred command's responder alive after its handler returned, so that the test
    // can answer later.
    std::optional<Responder> parked;
    struct Token {
        int value;
    };
    Component t("t");
    t.add("main_ok", RunOn::MainThread, [](Invocation&) -> Payload { return Json{{"a", 1}}; });
    t.add("worker_ok", RunOn::WorkerPool, [&](Invocation&) -> Payload {
        worker_ran_elsewhere = std::this_thread::get_id() != main_thread;
        return Payload(Bytes{1, 2, 3});
    });
    // The two throwing commands cover both paths of Core::run, worker and main thread; in each
    // case the exception's text must become the error answer.
    t.add("worker_throws", RunOn::WorkerPool,
          [](Invocation&) -> Payload { throw CommandError("download failed"); });
    t.add("std_throws", RunOn::MainThread,
          [](Invocation&) -> Payload { throw std::runtime_error("disk full"); });
    t.add_deferred("deferred_later",
                   [&](Invocation&, Responder& answer) { parked.emplace(std::move(answer)); });
    t.add_deferred("deferred_throws", [](Invocation&, Responder&) { throw CommandError("no"); });
    // Neither answers nor keeps the responder, so the call must still end with an error text
    // instead of leaving the page waiting.
    t.add_deferred("deferred_forgets", [](Invocation&, Responder&) {});
    // Adds on a worker what resource_get reads on the main thread, so both must see the same table
    // of the view.
    t.add("resource_add", RunOn::WorkerPool, [](Invocation& call) -> Payload {
        return call.resources().add(std::make_shared<Token>(Token{call.args().get<int>("value")}));
    });
    t.add("resource_get", RunOn::MainThread, [](Invocation& call) -> Payload {
        return call.resources().get<Token>(call.args().get<ResourceId>("rid"))->value;
    });
    h.bridge.register_component(std::move(t));

    // The extra parentheses keep the macro from splitting the braced value at its comma; the byte
    // comparison below needs them for the same reason.
    EXPECT_EQ(h.call("plugin:t|main_ok")->body.json(), (Json{{"a", 1}}));
    const auto bytes = h.call("plugin:t|worker_ok");
    EXPECT_TRUE(bytes->ok && bytes->body.is_bytes() && bytes->body.bytes() == (Bytes{1, 2, 3}));
    EXPECT_TRUE(worker_ran_elsewhere);
    EXPECT_EQ(h.call("plugin:t|worker_throws")->body.json(), "download failed");
    EXPECT_EQ(h.call("plugin:t|std_throws")->body.json(), "disk full");
    EXPECT_EQ(h.call("plugin:t|deferred_throws")->body.json(), "no");
    EXPECT_EQ(h.call("plugin:t|deferred_forgets")->body.json(),
              "Command plugin:t|deferred_forgets ended without an answer");

    const auto later = h.send("plugin:t|deferred_later", Json::object());
    h.loop.drain();
    EXPECT_FALSE(later->answer.has_value());
    // The join makes sure resolve has finished before the loop is drained, so the answer is
    // already queued by then.
    std::thread([&] { parked->resolve("from another thread"); }).join();
    h.loop.drain();
    EXPECT_EQ(later->answer->body.json(), "from another thread");

    const auto rid = h.call("plugin:t|resource_add", {{"value", 42}})->body.json().get<ResourceId>();
    EXPECT_EQ(h.call("plugin:t|resource_get", {{"rid", rid}})->body.json(), 42);
    // Closing goes through the bridge's own resources component; after it the same id must be
    // refused by name.
    EXPECT_TRUE(h.call("plugin:resources|close", {{"rid", rid}})->ok);
    EXPECT_EQ(h.call("plugin:t|resource_get", {{"rid", rid}})->body.json(),
              "resource id " + std::to_string(rid) + " is invalid");
}

TEST(BridgeAnswers, AWrappedDeferredCommandRunsOnlyWhenItsWrapperLetsItAndWrappingNothingIsAFault) {
    PermissionSet permissions;
    permissions.grant("main", "plugin:t|guarded");
    BridgeHarness h(std::move(permissions));
    Component t("t");
    t.add_deferred("guarded", [](Invocation&, Responder& answer) { answer.resolve("inner"); });
    t.add("plain", RunOn::MainThread, [](Invocation&) -> Payload { return nullptr; });
    // The wrapper receives the present function and returns the one to register, so it alone
    // decides whether the inner command runs. Here the inner one runs only if the arguments hold
    // let.
    t.wrap_deferred("guarded", [](DeferredCommandFunction inner) -> DeferredCommandFunction {
        return [inner = std::move(inner)](Invocation& call, Responder& answer) {
            if (call.args().has("let")) {
                inner(call, answer);
            } else {
                answer.resolve("held back");
            }
        };
    });
    const auto identity = [](DeferredCommandFunction inner) { return inner; };
    // wrap_deferred accepts only a command added as deferred; a plain one and an unknown name both
    // throw, so a misspelt name cannot leave a command unwrapped unnoticed.
    EXPECT_THROW(t.wrap_deferred("plain", identity), std::logic_error);
    EXPECT_THROW(t.wrap_deferred("missing", identity), std::logic_error);
    h.bridge.register_component(std::move(t));

    EXPECT_EQ(h.call("plugin:t|guarded")->body.json(), "held back");
    EXPECT_EQ(h.call("plugin:t|guarded", {{"let", true}})->body.json(), "inner");
}

TEST(BridgeWebViews, EachWebViewHasItsOwnResourcesAndNothingReachesOneThatWentAway) {
    PermissionSet permissions;
    permissions.grant("main", "plugin:t|slow");
    BridgeHarness h(std::move(permissions));
    std::atomic<bool> release = false;
    Component t("t");
    // The added resource tells the test that the command has started. The loop then holds the
    // worker until the view is detached, so its message and answer are certain to come too late.
    t.add("slow", RunOn::WorkerPool, [&release](Invocation& call) -> Payload {
        call.resources().add(std::make_shared<int>(1));
        const auto channel = call.channel("onEvent");
        while (!release)
            std::this_thread::yield();
        channel.send("late");
        return "late answer";
    });
    h.bridge.register_component(std::move(t));

    std::vector<std::string> other_log;
    // Has the same window label as the first view, to show that resources belong to the view's id
    // and not to its label.
    const auto other = h.bridge.attach_webview("main", [&](const std::string& s) { other_log.push_back(s); });
    // Taken before the call and used to watch the worker from outside.
    const auto first_resources = h.bridge.resources(h.webview);
    const auto outcome = h.send("plugin:t|slow", {{"onEvent", "__CHANNEL__:1"}});
    // Detaching any earlier could come before the worker has begun, and the case of a view going
    // away in mid-run would go untested.
    while (first_resources->size() == 0)
        std::this_thread::yield();
    EXPECT_EQ(h.bridge.resources(other)->size(), 0U);

    h.bridge.detach_webview(h.webview);
    EXPECT_EQ(h.bridge.resources(h.webview), nullptr);
    // Set only after the detach, so what the command sends from here on is for a view that no
    // longer exists.
    release = true;
    // The worker still finishes; its message, end marker and answer are dropped.
    h.loop.run_until([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(outcome->answer.has_value());
    EXPECT_TRUE(h.page_log.empty());
    // The late output must not be redirected to the remaining view either.
    EXPECT_TRUE(other_log.empty());
}

// Pins the number of grants, so adding or removing one makes this test fail until the count is
// changed on purpose.
TEST(BridgePermissions, MainWindowHas122GrantsWithoutExitAndOpenPath) {
    const auto permissions = main_window_permissions();
    EXPECT_EQ(permissions.grant_count("main"), 122U);
    EXPECT_EQ(permissions.grant_count("other"), 0U);
    for (const auto* granted :
         {"plugin:updater|check", "plugin:updater|download_and_install", "plugin:updater|download",
          "plugin:updater|install", "plugin:updater|skip_version", "plugin:updater|feed_status",
          "plugin:process|restart", "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir",
          "plugin:resources|close", "plugin:app|version", "plugin:tray|new",
          "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:window|title", "plugin:games|queue_move",
          "plugin:games|set_settings", "plugin:games|move_game"})
        EXPECT_TRUE(permissions.allows("main", granted)) << granted;
    // greet is absent because program commands need no grant, and the name with a trailing space
    // shows that names must match exactly.
    for (const auto* refused :
         {"plugin:process|exit", "plugin:opener|open_path", "greet", "plugin:updater|check "})
        EXPECT_FALSE(permissions.allows("main", refused)) << refused;
    EXPECT_FALSE(permissions.allows("other", "plugin:updater|check"));
}

} // namespace
} // namespace brambledock::bridge
