// The Shell members written only in terms of the others, the same on every platform.
#include "platform/page/paint_marks_script.h"
#include "platform/ui/web_view.h"

namespace brambledock::platform {

Result<Ok> Shell::report_paint_marks(const std::vector<std::string>& allowed_urls,
                                     std::function<void(const std::string&)> reached) {
    if (auto added = add_message_handler(
            paint_marks_handler,
            [reached = std::move(reached)](std::string mark, std::string) { reached(mark); });
        !added)
        return added;
    return add_user_script({std::string(embedded::paint_marks_script), allowed_urls});
}

void Shell::run_on_main(std::function<void()> task) {
    if (on_main_thread())
        task();
    else
        post_to_main(std::move(task));
}

} // namespace brambledock::platform
