// The web view layer against a real WebKitGTK, on the display that tests/e2e/run.sh
// provides (ctest label "e2e"): what the command bridge and the asset scheme rely on.
#include "platform/ui/web_view.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace brambledock::platform {
namespace {

// Opens `page` (served by the "test" scheme) and returns the first message it posts.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The random suffix gives each test its own folder, so cookies and storage left by one run
        // don't reach another.
        m_data = std::filesystem::temp_directory_path() /
                 ("brambledock-shell-" + std::to_string(std::random_device{}()));
        auto shell = Shell::create({.data_directory = m_data});
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use m_shell
        // without checking it. TearDown still runs, and resetting an empty pointer does nothing.
        ASSERT_TRUE(shell.ok()) << shell.error();
        m_shell = std::move(shell).value();
    }
    void TearDown() override {
        // The Shell goes first because its web view keeps its data in the folder removed next.
        m_shell.reset();
        std::filesystem::remove_all(m_data);
    }

    // The page is captured by value because WebKit asks for it long after this call has returned.
    // The handler ignores the request, so every address of the scheme yields the same page.
    void serve_page(const std::string& scheme, const std::string& html) {
        m_shell->register_scheme(scheme, [html](SchemeRequest, SchemeResponder responder) {
            responder.respond({200, {{"Content-Type", "text/html"}}, html});
        });
    }

    // Blocks in the main loop until the page posts to "test", then returns the text and the page's
    // address joined by " @ ". Register the schemes first. It fits once per Shell, since a second
    // handler under the same name is refused.
    std::string run_until_message(const std::string& uri) {
        std::string received;
        EXPECT_TRUE(m_shell
                        ->add_message_handler("test",
                                              [&](std::string text, std::string page) {
                                                  received = text + " @ " + page;
                                                  m_shell->quit(7);
                                              })
                        .ok());
        // Stored now and called from the loop that run() starts, so the window opens with the loop
        // already running.
        m_shell->on_ready([&] { ASSERT_TRUE(m_shell->open_main_window({.title = "test"}, uri).ok()); });
        // Differs from the initial exit code 0, so a loop that ended without the handler's quit(7)
        // fails here.
        EXPECT_EQ(m_shell->run(), 7);
        return received;
    }

    std::filesystem::path m_data;
    std::unique_ptr<Shell> m_shell;
};

// Put at the start of a page's script to give it post(); the name "test" in it has to match the
// one passed to add_message_handler.
constexpr const char* post = "const post = (m) => window.webkit.messageHandlers.test.postMessage(m);";

// A POST reaches the handler with its headers and body; copies of the responder answer
// later from another thread; a dropped one fails the request; a left one never settles.
TEST_F(ShellTest, SchemeRequestsCanBeAnsweredLaterDroppedOrLeftOpen) {
    // Promise.all keeps the order of its calls, so the joined text reads answer, drop, hang,
    // whichever settles first. The hanging call is raced against a 500 ms timer, because otherwise
    // the page would wait for it forever and post nothing.
    serve_page("test", std::string("<!doctype html><script>") + post + R"js(
        const call = (p) => fetch('ipc://localhost/' + p, {method: 'POST', body: '{"a":1}',
                                  headers: {'Content-Type': 'application/json', 'X-Key': 'k1'}})
            .then((r) => r.text(), () => 'rejected');
        const later = new Promise((r) => setTimeout(() => r('pending'), 500));
        Promise.all([call('answer'), call('drop'), Promise.race([call('hang'), later])])
            .then((v) => post(v.join('|')));
    </script>)js");
    SchemeRequest seen;
    m_shell->register_scheme("ipc", [&](SchemeRequest request, SchemeResponder responder) {
        // Returning destroys the responder without an answer, which fails the request; the page's
        // fetch turns that into 'rejected'.
        if (request.uri.ends_with("/drop"))
            return;
        // Unlike the drop above, this keeps the request open, so the page's timer wins the race
        // with 'pending'.
        if (request.uri.ends_with("/hang"))
            return responder.leave_unanswered();
        seen = request;
        // The thread works on its own copies of the responder and the body, since the handler's
        // arguments are gone by the time it wakes. The 50 ms delay lets the handler return first.
        std::thread([responder, body = request.body] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            responder.respond(
                {200,
                 {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "test://localhost"}},
                 "echo " + body});
            responder.respond({500, {}, "ignored: the first answer wins"});
        }).detach();
    });

    EXPECT_EQ(run_until_message("test://localhost/"), "echo {\"a\":1}|rejected|pending @ test://localhost/");
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.uri, "ipc://localhost/answer");
    EXPECT_EQ(seen.body, "{\"a\":1}");
    bool has_key = false;
    // WebKit may add headers of its own, so the test looks for its pair among them instead of
    // comparing the whole list.
    for (const auto& [name, value] : seen.headers)
        has_key |= name == "X-Key" && value == "k1";
    EXPECT_TRUE(has_key);
}

// Page scripts run before the page's own, and only on the pages they are meant for.
TEST_F(ShellTest, UserScriptsReachMatchingPagesOnly) {
    serve_page("test", std::string("<!doctype html><script>") + post +
                           "post(typeof window.__secret + ' ' + window.__secret);"
                           "location.href = 'other://localhost/';</script>");
    serve_page("other", std::string("<!doctype html><script>") + post +
                            "post('other sees ' + typeof window.__secret);</script>");
    ASSERT_TRUE(m_shell->add_user_script({"window.__secret = 'k';", {"test://localhost/*"}}).ok());
    // An empty pattern list has to be refused, not taken to mean all pages.
    EXPECT_FALSE(m_shell->add_user_script({"window.__everywhere = 1;", {}}).ok());

    std::vector<std::string> messages;
    // Registered by hand because run_until_message() quits at the first message, and this test
    // needs one from each page.
    ASSERT_TRUE(m_shell
                    ->add_message_handler("test",
                                          [&](std::string text, std::string page) {
                                              messages.push_back(text + " @ " + page);
                                              if (messages.size() == 2)
                                                  m_shell->quit(0);
                                          })
                    .ok());
    m_shell->on_ready(
        [&] { ASSERT_TRUE(m_shell->open_main_window({.title = "test"}, "test://localhost/").ok()); });
    EXPECT_EQ(m_shell->run(), 0);
    // The address after " @ " also shows that the first message is credited to the page that sent
    // it, although that page navigates away right after posting.
    EXPECT_EQ(messages, (std::vector<std::string>{"string k @ test://localhost/",
                                                  "other sees undefined @ other://localhost/"}));
}

TEST_F(ShellTest, EvaluatesScriptsInThePage) {
    serve_page("test",
               std::string("<!doctype html><title>t</title><script>") + post + "post('ready');</script>");
    std::string evaluated;
    // The page's message starts the evaluation, so the document exists and its title, which stands
    // before the script, has been parsed.
    ASSERT_TRUE(m_shell
                    ->add_message_handler(
                        "test",
                        [&](std::string, std::string) {
                            m_shell->evaluate_script(
                                "[1 + 1, document.title, location.href]", [&](Result<std::string> value) {
                                    evaluated = value.ok() ? *value : "error: " + value.error();
                                    // Nested in the first callback so that the two run in a fixed
                                    // order and the error text is appended to a finished result.
                                    m_shell->evaluate_script(
                                        "throw new Error('boom')", [&](Result<std::string> failed) {
                                            // An exception thrown by the script has to surface as
                                            // a failed Result, not as a value.
                                            evaluated += failed.ok() ? " no error" : " then an error";
                                            m_shell->quit(3);
                                        });
                                });
                        })
                    .ok());
    m_shell->on_ready(
        [&] { ASSERT_TRUE(m_shell->open_main_window({.title = "test"}, "test://localhost/").ok()); });
    EXPECT_EQ(m_shell->run(), 3);
    EXPECT_EQ(evaluated, R"([2,"t","test://localhost/"] then an error)");
}

TEST_F(ShellTest, WindowTitleFollowsThePageTitle) {
    // The page sets a title and later clears it; the window should show "Panier" first and then
    // fall back to "Fenêtre", the title it was opened with.
    serve_page("test", std::string("<!doctype html><script>") + post +
                           "document.title = 'Panier'; post('titled');</script>");
    // The title reaches the window through the web process, after the page's message: look
    // again after a few round trips to the page before giving up.
    std::vector<std::string> titles;
    // A std::function so that the lambda can call itself by name. It records the window's title
    // once it matches or the tries run out, then continues with then(). A title that doesn't come
    // therefore shows up in the final comparison instead of keeping the loop running: with 50
    // tries it looks at most 51 times.
    std::function<void(std::string, int, std::function<void()>)> await_title =
        [&](std::string wanted, int tries, std::function<void()> then) {
            if (m_shell->window_title() == wanted || tries == 0) {
                titles.push_back(m_shell->window_title());
                then();
                return;
            }
            // The script's value doesn't matter, the trip to the page and back does. wanted, tries
            // and then are copied because this call's parameters are gone when the answer arrives.
            m_shell->evaluate_script(
                "1", [&, wanted, tries, then](auto) { await_title(wanted, tries - 1, then); });
        };
    ASSERT_TRUE(
        m_shell
            ->add_message_handler("test",
                                  [&](std::string, std::string) {
                                      await_title("Panier", 50, [&] {
                                          m_shell->evaluate_script("document.title = ''; 1", [&](auto) {
                                              // Starts after the clearing script has answered, so
                                              // the wait for the fallback title can't begin too
                                              // early.
                                              await_title("Fenêtre", 50, [&] { m_shell->quit(0); });
                                          });
                                      });
                                  })
            .ok());
    m_shell->on_ready(
        [&] { ASSERT_TRUE(m_shell->open_main_window({.title = "Fenêtre"}, "test://localhost/").ok()); });
    EXPECT_EQ(m_shell->run(), 0);
    EXPECT_EQ(titles, (std::vector<std::string>{"Panier", "Fenêtre"}));
}

// The start-up measurements: the first frame of each page, then the page's own marks in
// order; marks without the program's prefix, and pages not asked for, report nothing.
TEST_F(ShellTest, PaintMarksReportTheFirstFrameAndThePagesOwnMarks) {
    // Sets one mark without the prefix and one with it; the second is expected as
    // "catalogue-shown", with "brambledock:" removed.
    serve_page("test", "<!doctype html><script>"
                       "addEventListener('load', () => { performance.mark('unrelated');"
                       "performance.mark('brambledock:catalogue-shown'); });"
                       "</script>");
    serve_page("other", "<!doctype html><p>elsewhere");
    std::vector<std::string> marks;
    ASSERT_TRUE(m_shell
                    ->report_paint_marks({"test://localhost/*"},
                                         [&](const std::string& mark) {
                                             marks.push_back(mark);
                                             // The last mark expected from the first page triggers
                                             // the move to a page outside the pattern, which
                                             // should add nothing.
                                             if (mark == "catalogue-shown")
                                                 m_shell->load_uri("other://localhost/");
                                         })
                    .ok());
    bool other_loaded = false;
    m_shell->on_page_loaded([&] {
        // The callback runs for the first page's load too, and quitting there would end the test
        // before its marks arrive.
        if (m_shell->current_uri() != "other://localhost/")
            return;
        other_loaded = true;
        // A page without the script: a few round trips give a stray mark time to arrive.
        m_shell->evaluate_script("new Promise((r) => setTimeout(() => r(1), 300))",
                                 [&](auto) { m_shell->quit(0); });
    });
    m_shell->on_ready(
        [&] { ASSERT_TRUE(m_shell->open_main_window({.title = "test"}, "test://localhost/").ok()); });
    EXPECT_EQ(m_shell->run(), 0);
    EXPECT_TRUE(other_loaded);
    // Comparing the whole list also catches a repeated mark, the unprefixed one, or a first frame
    // reported for the second page.
    EXPECT_EQ(marks, (std::vector<std::string>{"first-paint", "catalogue-shown"}));
}

} // namespace
} // namespace brambledock::platform
