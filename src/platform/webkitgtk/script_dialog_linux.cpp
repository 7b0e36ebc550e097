/*
 * Shows a page's alert or confirm as a modal GTK dialog, waits for the answer in a nested loop and
 * hands a confirm's answer back to WebKit before returning.
 */
#include "platform/webkitgtk/script_dialog_linux.h"

#include <brambledock/build_settings.h>
#include <string>

namespace brambledock::platform {

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
    const auto type = webkit_script_dialog_get_dialog_type(dialog);
    // FALSE passes the dialog on to WebKit's own handling.
    if (webkit_web_view_is_controlled_by_automation(view) ||
        (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM))
        return FALSE;
    const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
    const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
    // The "%s" keeps a percent sign in the page's message from being read as a format directive.
    GtkWidget* box =
        gtk_message_dialog_new(GTK_WINDOW(data), flags, confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                               GTK_BUTTONS_NONE, "%s", webkit_script_dialog_get_message(dialog));
    const std::string title(build::product_name);
    gtk_window_set_title(GTK_WINDOW(box), title.c_str());
    if (confirm)
        gtk_dialog_add_button(GTK_DIALOG(box), "Annuler", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(box), "OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    // Escape and the window's close button answer as "Annuler".
    const int response = gtk_dialog_run(GTK_DIALOG(box));
    // Anything but OK counts as a refusal; an alert has no answer to store.
    if (confirm)
        webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
    gtk_widget_destroy(box);
    // TRUE tells WebKit that the dialog has been dealt with, so it shows none of its own.
    return TRUE;
}

} // namespace brambledock::platform
