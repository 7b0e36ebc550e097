// The "page": steps the journey writes one per line, fields separated by tabs, run in order
// once the document and its sub-resources are loaded. ${NAME} in a field is a value captured
// before. Every outcome goes to the trace.
//
//   capture NAME REGEX                  NAME = the first group of REGEX in the page scripts
//   capture-answer NAME LABEL REGEX     NAME = the first group of REGEX in fetch LABEL's body
//   timeout MS                          how long a fetch waits for its answer (5000)
//   fetch LABEL METHOD URL HEADERS BODY  HEADERS "Name: value|Name: value"; traced as
//                                       answer LABEL STATUS HEADERS BODY, or answer LABEL pending
//   post LABEL JSON                     WebMessageReceived with JSON, from the page
//   wait-script LABEL TEXT MS           until a script the program ran holds TEXT: script-seen
//                                       LABEL, or script-missing LABEL after MS
//   sleep MS
//   resize WIDTH HEIGHT                 the program's window, outer size
//   close                               WM_CLOSE to the program's window
#include "fake_webview2.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

namespace fake_webview2 {

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

struct Page : std::enable_shared_from_this<Page> {
    PageHooks hooks;
    std::vector<std::vector<std::string>> steps;
    std::map<std::string, std::string> values;
    std::map<std::string, std::string> bodies; // of each fetch, by label
    std::size_t next = 0;
    unsigned fetch_timeout = 5000;

    std::string field(const std::vector<std::string>& step, std::size_t at) const {
        std::string text = at < step.size() ? step[at] : std::string();
        for (const auto& [name, value] : values) {
            const std::string token = "${" + name + "}";
            for (auto found = text.find(token); found != std::string::npos;
                 found = text.find(token, found + value.size()))
                text.replace(found, token.size(), value);
        }
        return text;
    }
    unsigned number(const std::vector<std::string>& step, std::size_t at) const {
        return static_cast<unsigned>(std::stoul(field(step, at)));
    }

    void go_on() {
        auto page = shared_from_this();
        later([page] { page->run_next(); });
    }

    void run_next() {
        if (next == steps.size()) {
            trace({"steps-done"});
            return;
        }
        const auto step = steps[next++];
        const std::string& kind = step[0];
        if (kind == "capture") {
            capture(field(step, 1), hooks.scripts(), field(step, 2));
        } else if (kind == "capture-answer") {
            capture(field(step, 1), bodies[field(step, 2)], field(step, 3));
        } else if (kind == "timeout") {
            fetch_timeout = number(step, 1);
            go_on();
        } else if (kind == "fetch") {
            fetch(step);
        } else if (kind == "post") {
            trace({"post", field(step, 1)});
            hooks.post_message(field(step, 2));
            go_on();
        } else if (kind == "wait-script") {
            wait_script(field(step, 1), field(step, 2), GetTickCount64() + number(step, 3));
        } else if (kind == "sleep") {
            auto page = shared_from_this();
            after(number(step, 1), [page] { page->run_next(); });
        } else if (kind == "resize") {
            trace({"resize", field(step, 1), field(step, 2)});
            SetWindowPos(hooks.window, nullptr, 0, 0, static_cast<int>(number(step, 1)),
                         static_cast<int>(number(step, 2)), SWP_NOMOVE | SWP_NOZORDER);
            go_on();
        } else if (kind == "close") {
            trace({"close"});
            PostMessageW(hooks.window, WM_CLOSE, 0, 0);
            go_on();
        } else {
            trace({"bad-step", kind});
            go_on();
        }
    }

    void capture(const std::string& name, const std::string& text, const std::string& pattern) {
        std::smatch match;
        if (std::regex_search(text, match, std::regex(pattern)) && match.size() > 1) {
            values[name] = match[1];
            trace({"captured", name});
        } else {
            trace({"not-captured", name});
        }
        go_on();
    }

    void fetch(const std::vector<std::string>& step) {
        Request request{field(step, 2), field(step, 3), {}, field(step, 5)};
        for (const auto& header : split(field(step, 4), '|')) {
            const auto colon = header.find(": ");
            if (colon != std::string::npos)
                request.headers.emplace_back(header.substr(0, colon), header.substr(colon + 2));
        }
        const std::string label = field(step, 1);
        auto settled = std::make_shared<bool>(false);
        auto page = shared_from_this();
        after(fetch_timeout, [page, label, settled] {
            if (*settled)
                return;
            *settled = true;
            trace({"answer", label, "pending"});
            page->run_next();
        });
        hooks.fetch(std::move(request), [page, label, settled](Answer answer) {
            if (*settled) {
                trace({"late-answer", label});
                return;
            }
            *settled = true;
            page->bodies[label] = answer.body;
            if (answer.answered)
                trace({"answer", label, std::to_string(answer.status), answer.headers, answer.body});
            else
                trace({"answer", label, "network-error"});
            page->go_on();
        });
    }

    void wait_script(const std::string& label, const std::string& text, ULONGLONG until) {
        if (hooks.executed().find(text) != std::string::npos) {
            trace({"script-seen", label});
            go_on();
            return;
        }
        if (GetTickCount64() >= until) {
            trace({"script-missing", label});
            go_on();
            return;
        }
        auto page = shared_from_this();
        after(50, [page, label, text, until] { page->wait_script(label, text, until); });
    }
};

} // namespace

void run_page_steps(PageHooks hooks) {
    auto page = std::make_shared<Page>();
    page->hooks = std::move(hooks);
    const std::string path = environment_variable("BRAMBLEDOCK_FAKE_WEBVIEW2_PAGE");
    if (!path.empty()) {
        std::ifstream in(std::filesystem::path(widen(path)));
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty() || line[0] == '#')
                continue;
            page->steps.push_back(split(line, '\t'));
        }
    }
    trace({"page-steps", std::to_string(page->steps.size())});
    page->go_on();
}

} // namespace fake_webview2
