// The page's alert() and confirm() as dialogs of this program: its name as title and French
// buttons, instead of WebKit's own "JavaScript - bramble://localhost/" with "Cancel"/"OK".
#pragma once

#include <webkit2/webkit2.h>

namespace brambledock::platform {

// A "script-dialog" handler of a web view; `data` is the window the dialog belongs to.
// Under WebDriver automation, and for prompt() and leave-the-page questions, leaves the
// dialog to WebKit (WebDriver answers its dialogs itself).
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data);

} // namespace brambledock::platform
