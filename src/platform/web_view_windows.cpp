// WebView2 behind platform/web_view.h: a Win32 window, its message loop, and the WebView2
// controller inside it.
//
// WebView2Loader.dll ships beside the program and is loaded when the main window is made,
// so a missing runtime (or loader) is an error of open_main_window(), which the program
// answers with the runtime-missing dialog. A private scheme "name" is served as
// http://name.localhost/ through WebResourceRequested; the page-to-host message channel is
// window.chrome.webview.postMessage, offered to page scripts under the name they use on
// every platform (window.webkit.messageHandlers.<name>.postMessage).
//
// The rest of the program names its private schemes as on every platform ("name://localhost");
// this file alone translates them to and from the addresses WebView2 sees: addresses going in
// and out, the header values of the scheme's requests and answers (so CORS sees the page's
// real origin), and the page scripts, which name the ipc scheme's base address.
//
// Everything here runs on the main thread (WebView2's objects belong to the thread that made
// them), except post_to_main() and the hand-off inside SchemeResponder.
#include "WebView2.h"
#include "platform/data_folder_mode.h"
#include "platform/paint_marks_script.h"
#include "platform/web_view.h"
#include "platform/windows_text.h"

// windows.h (winsock2.h, where used) before the other Windows headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on
#include <atomic>
#include <brambledock/build_settings.h>
#include <commctrl.h>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <shellapi.h>
#include <shlwapi.h>
#include <wrl/client.h>

// COM objects end through Release(), never through a pointer to their interface, whose
// destructor COM leaves non-virtual on purpose.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace brambledock::platform {
namespace {

using Microsoft::WRL::ComPtr;

// One COM object that answers one WebView2 callback interface with a C++ function.
template <class Interface, class... Args> class Callback final : public Interface {
public:
    // The function is stored for the life of the object, so whatever a lambda captures by
    // reference or as a plain pointer must outlive the callback.
    explicit Callback(std::function<HRESULT(Args...)> function) : m_function(std::move(function)) {}
    // WebView2 calls Invoke through the pointer it was given. MinGW-w64 knows the interface
    // identifiers of its own headers only, so beyond IUnknown this object claims nothing:
    // never a wrong interface for an identifier it cannot check.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (id == IID_IUnknown) {
            *out = static_cast<Interface*>(this);
            // The pointer handed out is a reference of its own, which the caller gives back
            // through Release().
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_count; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local because m_count is gone once the object has deleted
        // itself. The atomic decrement lets exactly one caller see zero.
        const ULONG left = --m_count;
        if (left == 0)
            delete this;
        return left;
    }
    // Interface pointers among the arguments are borrowed for the call. A function that wants to
    // use one later must hold it in a ComPtr.
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return m_function(args...); }

private:
    // Starts at one, the creator's own reference. It must be taken over with Attach(); assigning
    // the raw pointer to a ComPtr would add a second one, and the object would never be deleted.
    std::atomic<ULONG> m_count{1};
    std::function<HRESULT(Args...)> m_function;
};

// Interface and Args are named by the caller, and Function is deduced from the lambda. Callers
// pass .Get() of the temporary, which lives to the end of the full expression; WebView2 adds its
// own reference to keep the object beyond that.
template <class Interface, class... Args, class Function> ComPtr<Interface> callback(Function function) {
    ComPtr<Interface> object;
    object.Attach(new Callback<Interface, Args...>(std::move(function)));
    return object;
}

// The environment's options: only the browser arguments are ours, the rest keep their defaults.
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions {
public:
    // The count starts at one as in Callback, so a new object goes into a ComPtr through Attach().
    explicit EnvironmentOptions(std::wstring arguments) : m_arguments(std::move(arguments)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (id == IID_IUnknown) {
            *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_count; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_count;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return copy_out(m_arguments, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
        // A null pointer clears the text, since a std::wstring cannot be assigned from null.
        m_arguments = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(m_language, value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
        m_language = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return copy_out(m_version, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
        m_version = value ? value : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
        *value = m_single_sign_on;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL value) override {
        m_single_sign_on = value;
        return S_OK;
    }

private:
    // Gives the caller its own copy, made with CoTaskMemAlloc because a COM caller frees such
    // texts with CoTaskMemFree. An empty text still yields a valid one-character string, not null.
    static HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
        // The extra character is the terminator: a text of 3 characters takes (3 + 1) * 2 = 8
        // bytes.
        const auto bytes = (text.size() + 1) * sizeof(wchar_t);
        *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        if (!*out)
            return E_OUTOFMEMORY;
        std::memcpy(*out, text.c_str(), bytes);
        return S_OK;
    }

    std::atomic<ULONG> m_count{1};
    std::wstring m_arguments, m_language, m_version;
    BOOL m_single_sign_on = FALSE;
};

// Texts WebView2 hands out are the receiver's to free.
std::string take_text(LPWSTR text) {
    // Null gives an empty text, so callers that start their pointers at nullptr may pass them on
    // without checking whether the getter succeeded.
    if (!text)
        return {};
    // The text is converted before it is freed; the result owns its own memory.
    std::string utf8 = narrow(text);
    CoTaskMemFree(text);
    return utf8;
}

// The cast keeps the bits of the negative failure codes, so system_message() gets the same 32-bit
// code.
std::string hresult_text(HRESULT result) {
    return system_message(static_cast<unsigned long>(result));
}

// The WebView2 loader's two entry points this program uses.
using CreateEnvironmentFunction =
    HRESULT(STDMETHODCALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using BrowserVersionFunction = HRESULT(STDMETHODCALLTYPE*)(PCWSTR, LPWSTR*);

// After a successful load both pointers are set. The module is not unloaded again, so they stay
// valid until the process ends.
struct Loader {
    CreateEnvironmentFunction create_environment = nullptr;
    BrowserVersionFunction browser_version = nullptr;
};

// WebView2Loader.dll from the program's own folder, never from a search path.
Result<Loader> load_webview2_loader() {
    std::wstring self(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    self.resize(length);
    // Keeps the last separator: "C:\Dock\dock.exe" becomes "C:\Dock\", ready for the file name.
    // Without a separator, npos + 1 is 0 and the folder is empty.
    const auto folder = self.substr(0, self.find_last_of(L"\\/") + 1);
    // With a full path, this flag makes Windows look for the library's own dependencies in the
    // library's folder first.
    HMODULE module =
        LoadLibraryExW((folder + L"WebView2Loader.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return Error{"cannot load WebView2Loader.dll: " + last_error_message()};
    Loader loader;
    // GetProcAddress returns a generic function pointer. The step through void* avoids the
    // compiler's warning about casting between unrelated function types.
    loader.create_environment = reinterpret_cast<CreateEnvironmentFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
    loader.browser_version = reinterpret_cast<BrowserVersionFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
    // Both are checked here so that callers can use the pointers without testing them.
    if (!loader.create_environment || !loader.browser_version)
        return Error{std::string("WebView2Loader.dll lacks the functions this program needs")};
    return loader;
}

// A script that runs only on pages whose address matches one of the patterns ("prefix*" or an
// exact address): WebView2 runs document-created scripts on every page.
std::string guarded_script(const UserScript& script) {
    // Dumped as a JSON array, which is also a valid JavaScript literal with its quotes escaped.
    // The patterns are still in the program's spelling here; script_for_web() rewrites them later,
    // so that they can match location.href.
    nlohmann::json patterns = script.allowed_urls;
    // The wrapping function keeps the script's own variables out of the page and gives the early
    // return something to leave. The line break after the source keeps a trailing "//" comment
    // from swallowing the closing bracket.
    return "(function () {\n"
           "  const patterns = " +
           patterns.dump() +
           ";\n"
           "  const here = location.href;\n"
           "  if (!patterns.some((p) => p.endsWith('*') ? here.startsWith(p.slice(0, -1)) : here === p)) "
           "return;\n" +
           script.source + "\n})();\n";
}

// window.webkit.messageHandlers.<name>.postMessage over WebView2's own channel, so page
// scripts use one name on every platform.
std::string message_channel_script(const std::string& name) {
    // Serves both as the property key and as the "handler" value. Dumping it as JSON adds the
    // quotes and escapes the name.
    const std::string quoted = nlohmann::json(name).dump();
    // The message has the shape on_message() checks for: two strings, "handler" and "text".
    // Strings pass unchanged and other values as their JSON text. Existing webkit and
    // messageHandlers objects are reused, so several channel scripts add up instead of replacing
    // each other.
    return "(function () {\n"
           "  const channel = window.chrome && window.chrome.webview;\n"
           "  if (!channel) return;\n"
           "  const webkit = window.webkit || (window.webkit = {});\n"
           "  const handlers = webkit.messageHandlers || (webkit.messageHandlers = {});\n"
           "  handlers[" +
           quoted +
           "] = { postMessage(value) {\n"
           "    channel.postMessage({ handler: " +
           quoted +
           ", text: typeof value === 'string' ? value : JSON.stringify(value) });\n"
           "  } };\n"
           "})();\n";
}

std::string scheme_prefix(const std::string& name) {
    return "http://" + name + ".localhost/";
}

// "name://localhost" as the program writes it, "http://name.localhost" as WebView2 does.
std::string program_origin(const std::string& name) {
    return name + "://localhost";
}
std::string web_origin(const std::string& name) {
    return "http://" + name + ".localhost";
}

// `from` must not be empty, or the search would find a match at each new position and not end. The
// origins passed here contain at least "://localhost".
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains `from` is not
    // replaced again: "aa" with "a" to "ab" gives "abab".
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// An address (or origin) of a private scheme, moved from one spelling to the other; any other
// text is left alone. The origin must end there or be followed by a path, query or fragment.
std::string swap_origin(const std::string& text, const std::string& from, const std::string& to) {
    if (!text.starts_with(from))
        return text;
    if (text.size() > from.size() &&
        std::string_view("/?#").find(text[from.size()]) == std::string_view::npos)
        return text;
    return to + text.substr(from.size());
}

// Messages from WM_APP up are free for a program's own use, so this one cannot clash with a system
// message.
constexpr UINT posted_message = WM_APP + 1;
constexpr wchar_t window_class[] = L"BrambleDockMainWindow";
constexpr wchar_t dispatcher_class[] = L"BrambleDockDispatcher";

// Zero until Shell::create() has run; on_main_thread() answers yes for any thread until then.
DWORD g_main_thread = 0;
// The hidden window that receives posted_message. It belongs to no Shell: ~Shell leaves it in
// place, and a later Shell::create() uses it again.
HWND g_dispatcher = nullptr;
std::mutex g_posted_mutex;
// Tasks in the order they were posted, guarded by g_posted_mutex. post_to_main() fills it and
// dispatcher_procedure() empties it.
std::deque<std::function<void()>> g_posted;

} // namespace

// ---------------------------------------------------------------------------------------
// SchemeResponder

struct SchemeResponder::State {
    ComPtr<ICoreWebView2Environment> environment;
    ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args;
    // While this is open, WebView2 keeps the request waiting; Complete() lets it go on with
    // whatever response was put into args.
    ComPtr<ICoreWebView2Deferral> deferral;
    std::function<std::string(const std::string&)> to_web; // header values back to WebView2's spelling
    // Atomic because a scheme handler may answer from any thread, and two answers may race.
    std::atomic<bool> answered{false};
    // Written on the main thread by leave_unanswered(). It tells the destructor to leave the
    // request alone.
    bool hanging = false;

    // exchange() returns the old value, so the first caller gets true and each later one false.
    // That makes the first answer win, and the rest are dropped without an error.
    bool claim() { return !answered.exchange(true); }

    // Must run on the main thread, and once per request; respond() and fail() see to both by
    // claiming first and going through run_on_main().
    void finish(const SchemeResponse& response) {
        ComPtr<IStream> body;
        // SHCreateMemStream copies the bytes, so the response may go away while WebView2 still
        // reads the stream.
        body.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(response.body.data()),
                                      static_cast<UINT>(response.body.size())));
        // WebView2 takes all headers as one text, each as "Name: value" ended by CR LF.
        std::string headers;
        for (const auto& [name, value] : response.headers)
            headers += name + ": " + (to_web ? to_web(value) : value) + "\r\n";
        ComPtr<ICoreWebView2WebResourceResponse> answer;
        if (SUCCEEDED(environment->CreateWebResourceResponse(body.Get(), response.status, L"",
                                                             widen(headers).c_str(), &answer)))
            args->put_Response(answer.Get());
        // Completed even when no response could be made; otherwise the request would wait for
        // good.
        deferral->Complete();
    }

    // WebView2 has no way to fail a request it asked us for: a 502 with the reason is the
    // nearest, and the page treats it as the failure it is.
    void finish_with_error(const std::string& message) {
        finish({502, {{"Content-Type", "text/plain; charset=utf-8"}}, message});
    }

    // Runs when the last copy of the responder is gone, on whichever thread that happens. A
    // handler that drops its responder without answering thus still gives the page an error
    // instead of an endless wait.
    ~State() {
        if (hanging)
            return;
        // The task cannot refer to this object, which is about to end, so it takes references of
        // its own. They are released on the main thread after the task has run.
        Shell::run_on_main([environment = environment, args = args, deferral = deferral,
                            unanswered = !answered.load()]() mutable {
            // A second State borrows finish_with_error() for the three objects. It needs no
            // to_web, because the error's one header holds no address.
            if (unanswered) {
                State dropped;
                dropped.environment = environment;
                dropped.args = args;
                dropped.deferral = deferral;
                // Keeps the destructor of this helper from doing the same again. Its own
                // `answered` is still false, so without the flag each helper would make another
                // one.
                dropped.hanging = true;
                dropped.finish_with_error("request dropped without an answer");
            }
        });
    }
};

SchemeResponder::SchemeResponder(std::shared_ptr<State> state) : m_state(std::move(state)) {
}

// The claim is made at once on the calling thread, so the order of the calls decides which answer
// counts, not the order in which the main thread gets to them.
void SchemeResponder::respond(SchemeResponse response) const {
    if (!m_state || !m_state->claim())
        return;
    Shell::run_on_main([state = m_state, response = std::move(response)] { state->finish(response); });
}

// Shares the claim with respond(): after either one has answered, the other does nothing.
void SchemeResponder::fail(std::string message) const {
    if (!m_state || !m_state->claim())
        return;
    Shell::run_on_main(
        [state = m_state, message = std::move(message)] { state->finish_with_error(message); });
}

void SchemeResponder::leave_unanswered() const {
    // Claiming first turns any later respond() or fail() into a no-op. The task holds m_state, so
    // the destructor cannot run before the flag is set.
    if (!m_state || !m_state->claim())
        return;
    // The deferral stays open until the Shell (and the web view with it) goes away.
    Shell::run_on_main([state = m_state] { state->hanging = true; });
}

// ---------------------------------------------------------------------------------------
// Shell

struct Shell::Impl {
    ShellOptions options;
    std::map<std::string, SchemeHandler> schemes;
    // Each text is complete, with its address test or channel code around it, but still in the
    // program's spelling. The order counts: a channel must exist before a script that uses it.
    std::vector<std::string> scripts; // in the order they were added
    std::map<std::string, MessageHandler> message_handlers;
    std::vector<std::function<void()>> ready;
    // Called for each ContentLoading event, so again for later pages, not just the first.
    std::function<void()> page_loaded;
    std::function<void(std::string)> web_view_failed;
    std::function<void()> first_paint;

    // Null before open_main_window() and again after WM_DESTROY; the other methods test it before
    // use.
    HWND window = nullptr;
    ComPtr<ICoreWebView2Environment> environment;
    // This and webview stay null until WebView2's creation callback has run, some time after
    // open_main_window() has returned.
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2> webview;
    std::string pending_uri; // loaded once the web view exists
    // Set by the first ContentLoading and not reset. From then on, a failed process is no longer
    // reported through web_view_failed.
    bool page_shown = false;
    // Set before the quit message is posted, so that a WM_DESTROY arriving afterwards does not
    // overwrite exit_code with 0.
    bool quitting = false;
    int exit_code = 0;

    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        // Null for the messages Windows sends before WM_NCCREATE, hence the tests of impl below.
        auto* impl = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        switch (message) {
        case WM_NCCREATE: {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
            // lpCreateParams is the last argument of CreateWindowExW, the Impl. The case then goes
            // on to DefWindowProcW, whose result lets the creation continue; returning 0 here
            // would cancel it.
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            break;
        }
        case WM_SIZE:
            // The window gets its first sizes before the controller exists. The creation callback
            // sets the bounds once itself to make up for that.
            if (impl && impl->controller) {
                RECT bounds{};
                GetClientRect(window, &bounds);
                impl->controller->put_Bounds(bounds);
            }
            return 0;
        case WM_DESTROY:
            if (impl) {
                // The handle is dead from here on; clearing it keeps ~Shell from destroying the
                // window a second time.
                impl->window = nullptr;
                // Closing the only window ends the program normally.
                if (!impl->quitting) {
                    impl->quitting = true;
                    impl->exit_code = 0;
                    PostQuitMessage(0);
                }
            }
            return 0;
        default:
            break;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    static LRESULT CALLBACK dispatcher_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message != posted_message)
            return DefWindowProcW(window, message, wparam, lparam);
        // The queue is swapped out under the lock and run without it, so a task may call
        // post_to_main() itself without a deadlock. If three tasks are posted before the first
        // message is handled, that message runs all three and the other two find an empty queue.
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(g_posted_mutex);
            tasks.swap(g_posted);
        }
        for (auto& task : tasks)
            task();
        return 0;
    }

    // Swaps an origin at the start of the text, nowhere else in it. An address of no registered
    // scheme, such as an ordinary web page, passes unchanged.
    std::string to_web(std::string text) const {
        for (const auto& [name, handler] : schemes)
            text = swap_origin(text, program_origin(name), web_origin(name));
        return text;
    }
    std::string from_web(std::string text) const {
        for (const auto& [name, handler] : schemes)
            text = swap_origin(text, web_origin(name), program_origin(name));
        return text;
    }
    // Unlike to_web(), this replaces the origin wherever it occurs in the text, including the
    // patterns that guarded_script() put in front.
    std::string script_for_web(std::string script) const {
        for (const auto& [name, handler] : schemes)
            script = replace_all(std::move(script), program_origin(name), web_origin(name));
        return script;
    }

    void fail_web_view(const std::string& reason) {
        if (web_view_failed)
            web_view_failed(reason);
    }

    // Copies the request into plain values, so that the handler needs no WebView2 object and may
    // work on another thread. Returning early sets no response and leaves the request to WebView2.
    void on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
        ComPtr<ICoreWebView2WebResourceRequest> request;
        if (FAILED(args->get_Request(&request)))
            return;
        LPWSTR uri_text = nullptr, method_text = nullptr;
        request->get_Uri(&uri_text);
        request->get_Method(&method_text);
        SchemeRequest copy{take_text(method_text), take_text(uri_text), {}, {}};
        const SchemeHandler* handler = nullptr;
        for (const auto& [name, candidate] : schemes) {
            if (copy.uri.starts_with(scheme_prefix(name)) || copy.uri + "/" == scheme_prefix(name))
                handler = &candidate;
        }
        if (!handler)
            return;
        // Only after the match, because scheme_prefix() is in WebView2's spelling.
        copy.uri = from_web(copy.uri);
        ComPtr<ICoreWebView2HttpRequestHeaders> headers;
        ComPtr<ICoreWebView2HttpHeadersCollectionIterator> iterator;
        if (SUCCEEDED(request->get_Headers(&headers)) && SUCCEEDED(headers->GetIterator(&iterator))) {
            BOOL has = FALSE;
            while (SUCCEEDED(iterator->get_HasCurrentHeader(&has)) && has) {
                LPWSTR name = nullptr, value = nullptr;
                if (SUCCEEDED(iterator->GetCurrentHeader(&name, &value)))
                    copy.headers.emplace_back(take_text(name), from_web(take_text(value)));
                BOOL next = FALSE;
                iterator->MoveNext(&next);
            }
        }
        ComPtr<IStream> content;
        // A request without a body, such as a plain GET, has no content stream, and copy.body
        // stays empty.
        if (SUCCEEDED(request->get_Content(&content)) && content) {
            char buffer[16384];
            ULONG got = 0;
            // Reads until a read brings nothing more: a body of 40000 bytes comes as 16384, 16384
            // and 7232, then 0.
            while (SUCCEEDED(content->Read(buffer, sizeof buffer, &got)) && got > 0)
                copy.body.append(buffer, got);
        }
        auto state = std::make_shared<SchemeResponder::State>();
        // Used when the answer is sent, which may be long after this call, so the Impl must still
        // exist then.
        state->to_web = [this](const std::string& text) { return to_web(text); };
        state->environment = environment;
        state->args = args;
        // Without a deferral WebView2 would go on as soon as this callback returns, so it is taken
        // before the handler gets its responder.
        if (FAILED(args->GetDeferral(&state->deferral)))
            return;
        (*handler)(std::move(copy), SchemeResponder(std::move(state)));
    }

    void on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
        LPWSTR json_text = nullptr, source_text = nullptr;
        args->get_WebMessageAsJson(&json_text);
        args->get_Source(&source_text);
        const std::string json = take_text(json_text);
        const std::string source = take_text(source_text);
        // With exceptions turned off, bad JSON gives a discarded value, which is not an object and
        // so fails the next test.
        const auto message = nlohmann::json::parse(json, nullptr, false);
        // Pages can post anything, so presence and type are checked before each use:
        // get<std::string>() throws on another type, and operator[] on a const object needs the
        // key to exist.
        if (!message.is_object() || !message.contains("handler") || !message["handler"].is_string() ||
            !message.contains("text") || !message["text"].is_string())
            return;
        const auto handler = message_handlers.find(message["handler"].get<std::string>());
        // The handler also gets the address of the sending page, in the program's spelling, so it
        // can decide by origin. A message for an unknown name is ignored.
        if (handler != message_handlers.end())
            handler->second(message["text"].get<std::string>(), from_web(source));
    }

    // The web view is there: settings, the private schemes, the channel, the scripts (each
    // registered before the next, and all before the first page), then the page.
    void set_up_web_view() {
        ComPtr<ICoreWebView2Settings> settings;
        if (SUCCEEDED(webview->get_Settings(&settings))) {
            settings->put_AreDevToolsEnabled(options.developer_tools ? TRUE : FALSE);
            // The page-to-host channel depends on this setting.
            settings->put_IsWebMessageEnabled(TRUE);
            settings->put_IsStatusBarEnabled(FALSE);
        }
        for (const auto& [name, handler] : schemes) {
            webview->AddWebResourceRequestedFilter(widen(scheme_prefix(name) + "*").c_str(),
                                                   COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        }
        // One token serves all the registrations below and is overwritten by each, because no
        // handler is removed again.
        EventRegistrationToken token{};
        webview->add_WebResourceRequested(
            callback<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                     ICoreWebView2WebResourceRequestedEventArgs*>(
                [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                    on_resource_requested(args);
                    return S_OK;
                })
                .Get(),
            &token);
        webview->add_WebMessageReceived(
            callback<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                     ICoreWebView2WebMessageReceivedEventArgs*>(
                [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                    on_message(args);
                    return S_OK;
                })
                .Get(),
            &token);
        webview->add_ContentLoading(
            callback<ICoreWebView2ContentLoadingEventHandler, ICoreWebView2*,
                     ICoreWebView2ContentLoadingEventArgs*>([this](ICoreWebView2*,
                                                                   ICoreWebView2ContentLoadingEventArgs*) {
                page_shown = true;
                if (page_loaded)
                    page_loaded();
                return S_OK;
            }).Get(),
            &token);
        webview->add_ProcessFailed(
            callback<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                     ICoreWebView2ProcessFailedEventArgs*>([this](ICoreWebView2*,
                                                                  ICoreWebView2ProcessFailedEventArgs*) {
                if (!page_shown)
                    fail_web_view("the web view's process ended before the page was shown");
                return S_OK;
            }).Get(),
            &token);
        // Comes last, so that the event handlers are in place before the first page can raise an
        // event.
        add_scripts_then_load(0);
    }

    // Adding a script is asynchronous, so each completion callback starts the next step. With two
    // scripts, the calls are 0, 1 and then 2, which equals the size and loads the page.
    void add_scripts_then_load(std::size_t next) {
        if (next == scripts.size()) {
            // With no address waiting, the web view stays blank until load_uri() is called.
            if (!pending_uri.empty())
                webview->Navigate(widen(to_web(pending_uri)).c_str());
            return;
        }
        const HRESULT added = webview->AddScriptToExecuteOnDocumentCreated(
            widen(script_for_web(scripts[next])).c_str(),
            callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT,
                     LPCWSTR>([this, next](HRESULT result, LPCWSTR) {
                // The chain stops here, so no page is loaded without its full set of scripts.
                if (FAILED(result)) {
                    fail_web_view("cannot add a page script: " + hresult_text(result));
                    return S_OK;
                }
                add_scripts_then_load(next + 1);
                return S_OK;
            }).Get());
        // A call refused outright is reported here; the outcome of an accepted one comes through
        // the callback above.
        if (FAILED(added))
            fail_web_view("cannot add a page script: " + hresult_text(added));
    }
};

namespace {
// Marks that a Shell exists and owns nothing. create() sets it and ~Shell clears it, so a new
// Shell may follow an ended one.
Shell::Impl* g_shell = nullptr;
} // namespace

Shell::Shell(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {
}

Shell::~Shell() {
    // The web view is closed while its parent window still exists, and the window is destroyed
    // after it.
    if (m_impl->controller)
        m_impl->controller->Close();
    if (m_impl->window)
        DestroyWindow(m_impl->window);
    g_shell = nullptr;
}

Result<std::unique_ptr<Shell>> Shell::create(const ShellOptions& options) {
    if (options.automation)
        return Error{std::string("this build cannot be driven by WebDriver")};
    if (g_shell)
        return Error{std::string("one Shell per process")};
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE, meaning COM was already started on this thread, is a success code and passes.
    // RPC_E_CHANGED_MODE means it was started with another threading model, and that is accepted
    // as well.
    if (FAILED(com) && com != RPC_E_CHANGED_MODE)
        return Error{"cannot start COM: " + hresult_text(com)};
    // The calling thread becomes the main thread; run() and the WebView2 calls belong on it.
    g_main_thread = GetCurrentThreadId();

    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW dispatcher{};
    dispatcher.cbSize = sizeof dispatcher;
    dispatcher.lpfnWndProc = Impl::dispatcher_procedure;
    dispatcher.hInstance = instance;
    dispatcher.lpszClassName = dispatcher_class;
    RegisterClassExW(&dispatcher);
    // HWND_MESSAGE makes a window that is not shown and just receives messages. It belongs to this
    // thread, so the tasks posted to it run here.
    if (!g_dispatcher)
        g_dispatcher = CreateWindowExW(0, dispatcher_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       instance, nullptr);
    if (!g_dispatcher)
        return Error{"cannot create the event loop: " + last_error_message()};

    auto impl = std::make_unique<Impl>();
    impl->options = options;
    // The pointer stays right after the move below, which hands over ownership but leaves the Impl
    // at its address.
    g_shell = impl.get();
    return std::unique_ptr<Shell>(new Shell(std::move(impl)));
}

// A second handler for the same name replaces the first. Register before the web view exists: the
// request filters are set once, in set_up_web_view().
void Shell::register_scheme(const std::string& name, SchemeHandler handler) {
    m_impl->schemes[name] = std::move(handler);
}

Result<Ok> Shell::add_user_script(const UserScript& script) {
    if (script.allowed_urls.empty())
        return Error{std::string("a page script must name the pages it may run on")};
    // The script joins the same list as the channel scripts. A script added after the list has
    // been worked through reaches no page.
    m_impl->scripts.push_back(guarded_script(script));
    return Ok{};
}

Result<Ok> Shell::add_message_handler(const std::string& name, MessageHandler handler) {
    // Refused rather than replaced, since two owners of one name would take each other's messages.
    if (m_impl->message_handlers.contains(name))
        return Error{"a message handler named " + name + " exists already"};
    m_impl->message_handlers[name] = std::move(handler);
    // The channel script has no address test, so it runs on each page; this is why handlers are
    // told the sender's address.
    m_impl->scripts.push_back(message_channel_script(name));
    return Ok{};
}

Result<Ok> Shell::report_paint_marks(const std::vector<std::string>& allowed_urls,
                                     std::function<void(const std::string&)> reached) {
    // The handler goes first so that its channel script runs before the marks script that posts to
    // it. If the name is taken, the marks script is not added either.
    if (auto added = add_message_handler(
            paint_marks_handler,
            [reached = std::move(reached)](std::string mark, std::string) { reached(mark); });
        !added)
        return added;
    return add_user_script({paint_marks_script, allowed_urls});
}

void Shell::on_ready(std::function<void()> ready) {
    m_impl->ready.push_back(std::move(ready));
}

void Shell::on_page_loaded(std::function<void()> loaded) {
    m_impl->page_loaded = std::move(loaded);
}

void Shell::on_web_view_failed(std::function<void(std::string reason)> failed) {
    m_impl->web_view_failed = std::move(failed);
}

Result<Ok> Shell::open_main_window(const WindowOptions& window, const std::string& uri) {
    Impl& impl = *m_impl;
    // The library and the runtime are checked before any window is made, so when either is
    // missing, no window flashes up before the error.
    auto loader = load_webview2_loader();
    if (!loader)
        return Error{loader.error()};
    LPWSTR version = nullptr;
    const HRESULT found = loader->browser_version(nullptr, &version);
    const std::string version_text = take_text(version);
    // The call can fail or give no version, and both count as a missing runtime; the system's
    // reason is added just for a failure.
    if (FAILED(found) || version_text.empty())
        return Error{"could not find the WebView2 runtime" +
                     (FAILED(found) ? ": " + hresult_text(found) : "")};
    // The folder must be ready before create_environment() below, which is told to keep the
    // browser's data in it.
    if (auto prepared = prepare_private_data_folder(impl.options.data_directory); !prepared)
        return Error{prepared.error()};

    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = Impl::window_procedure;
    type.hInstance = instance;
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The window shows the page's colour, if given, until the web view has drawn the page.
    const auto background = window.background;
    // Windows takes a system colour in this field as its index plus one, so that index 0 differs
    // from no brush.
    type.hbrBackground = background
                             ? CreateSolidBrush(RGB(background->red, background->green, background->blue))
                             : reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    type.lpszClassName = window_class;
    // The executable's icon group 32512 at the system's large and small icon sizes.
    const int large = std::max(GetSystemMetrics(SM_CXICON), 32);
    type.hIcon =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(32512), IMAGE_ICON, large, large, 0));
    type.hIconSm =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(32512), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    RegisterClassExW(&type);

    // The size is the content's, in logical pixels: scaled to the screen and grown by the frame.
    const UINT dpi = GetDpiForSystem();
    // At 144 dpi a width of 1000 becomes 1000 * 144 / 96 = 1500 pixels.
    RECT frame{0, 0, MulDiv(window.width, static_cast<int>(dpi), 96),
               MulDiv(window.height, static_cast<int>(dpi), 96)};
    // Grows the rectangle outward, which can make left and top negative, so the window's size is
    // taken from the differences below.
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    impl.window = CreateWindowExW(0, window_class, widen(window.title).c_str(), WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                                  frame.bottom - frame.top, nullptr, nullptr, instance, &impl);
    if (!impl.window)
        return Error{"cannot create the main window: " + last_error_message()};
    ShowWindow(impl.window, SW_SHOW);
    UpdateWindow(impl.window);
    // Stored before the creation starts, since add_scripts_then_load() reads it much later. A
    // load_uri() before the web view exists replaces it.
    impl.pending_uri = uri;

    std::wstring arguments = L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
    if (impl.options.autoplay_without_gesture)
        arguments += L" --autoplay-policy=no-user-gesture-required";
    ComPtr<ICoreWebView2EnvironmentOptions> environment_options;
    environment_options.Attach(new EnvironmentOptions(arguments));
    // A null folder selects the installed runtime. The call just starts the work: the callbacks
    // come through the message loop, so nothing more happens until run() turns it. `background` is
    // captured by value because the options may be gone by then.
    const HRESULT started = loader->create_environment(
        nullptr, impl.options.data_directory.wstring().c_str(), environment_options.Get(),
        callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                 ICoreWebView2Environment*>([&impl, background](HRESULT result,
                                                                ICoreWebView2Environment* environment) {
            if (FAILED(result) || !environment) {
                impl.fail_web_view("cannot create the web view's environment: " + hresult_text(result));
                return S_OK;
            }
            // The ComPtr adds a reference; the raw pointer is lent for the duration of the
            // callback.
            impl.environment = environment;
            return environment->CreateCoreWebView2Controller(
                impl.window,
                callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                         ICoreWebView2Controller*>([&impl, background](HRESULT created,
                                                                       ICoreWebView2Controller* controller) {
                    if (FAILED(created) || !controller) {
                        impl.fail_web_view("cannot create the web view: " + hresult_text(created));
                        return S_OK;
                    }
                    impl.controller = controller;
                    ComPtr<ICoreWebView2Controller2> with_colour;
                    // An older runtime may lack this interface; the web view then keeps its
                    // default background. The 255 makes the colour opaque.
                    if (background &&
                        SUCCEEDED(controller->QueryInterface(IID_ICoreWebView2Controller2, &with_colour)))
                        with_colour->put_DefaultBackgroundColor(
                            {255, background->red, background->green, background->blue});
                    // From here on load_uri() navigates directly instead of storing the address.
                    controller->get_CoreWebView2(&impl.webview);
                    RECT bounds{};
                    GetClientRect(impl.window, &bounds);
                    controller->put_Bounds(bounds);
                    impl.set_up_web_view();
                    return S_OK;
                }).Get());
        }).Get());
    if (FAILED(started))
        return Error{"cannot create the web view's environment: " + hresult_text(started)};
    // Success means that creation has started. Later failures are reported through
    // on_web_view_failed().
    return Ok{};
}

void Shell::load_uri(const std::string& uri) {
    if (m_impl->webview)
        m_impl->webview->Navigate(widen(m_impl->to_web(uri)).c_str());
    else
        m_impl->pending_uri = uri;
}

// Before the web view exists this is the address still waiting to be loaded, which may be empty.
std::string Shell::current_uri() const {
    if (!m_impl->webview)
        return m_impl->pending_uri;
    LPWSTR source = nullptr;
    m_impl->webview->get_Source(&source);
    return m_impl->from_web(take_text(source));
}

std::string Shell::window_title() const {
    if (!m_impl->window)
        return {};
    // One more than the length for the terminator GetWindowTextW writes. It returns the length
    // without it, so a title of 4 characters uses a buffer of 5 and is cut back to 4.
    std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(m_impl->window)) + 1, L'\0');
    title.resize(static_cast<std::size_t>(
        GetWindowTextW(m_impl->window, title.data(), static_cast<int>(title.size()))));
    return narrow(title);
}

// `done` may be empty. Without a web view it is called before this method returns, otherwise later
// from the message loop.
void Shell::evaluate_script(const std::string& source, std::function<void(Result<std::string>)> done) {
    if (!m_impl->webview) {
        if (done)
            done(Error{std::string("no page is shown")});
        return;
    }
    // The source goes in as it is, without script_for_web(). The result is JSON text, so a string
    // value arrives with its quotes.
    m_impl->webview->ExecuteScript(
        widen(source).c_str(),
        callback<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>([done = std::move(done)](
                                                                                   HRESULT result,
                                                                                   LPCWSTR json) {
            if (!done)
                return S_OK;
            if (FAILED(result))
                done(Error{hresult_text(result)});
            else
                done(narrow(json ? json : L"null"));
            return S_OK;
        }).Get());
}

int Shell::run() {
    // Posted rather than called, so that they run inside the loop and may themselves call quit()
    // or post more work.
    for (auto& ready : m_impl->ready)
        post_to_main(std::move(ready));
    // The functions have been moved from; clearing the list keeps a second run() from posting
    // empty ones.
    m_impl->ready.clear();
    MSG message{};
    // GetMessageW returns 0 for the quit message and -1 on an error, and either ends the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return m_impl->exit_code;
}

void Shell::quit(int exit_code) {
    // PostQuitMessage ends the loop of the thread that calls it, so a call from another thread has
    // to be moved to the main one.
    run_on_main([impl = m_impl.get(), exit_code] {
        impl->quitting = true;
        impl->exit_code = exit_code;
        PostQuitMessage(exit_code);
    });
}

void Shell::show_error_dialog(const ErrorDialog& dialog) {
    // Both texts are kept in locals because the dialog's configuration holds bare pointers to
    // them.
    const std::wstring title = widen(dialog.title);
    const std::wstring content = widen(dialog.before_link) + L"<a href=\"" + widen(dialog.link) + L"\">" +
                                 widen(dialog.link) + L"</a>" + widen(dialog.after_link);
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    // Without this flag the <a> element would be shown as plain text.
    config.dwFlags = TDF_ENABLE_HYPERLINKS;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = content.c_str();
    // The link opens in the default browser (the shell's "open", a normal window).
    config.pfCallback = [](HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) -> HRESULT {
        // For this notification, lparam points to the link's href text.
        if (notification == TDN_HYPERLINK_CLICKED)
            ShellExecuteW(nullptr, L"open", reinterpret_cast<LPCWSTR>(lparam), nullptr, nullptr,
                          SW_SHOWNORMAL);
        return S_OK;
    };
    // Returns when the dialog is closed. It runs its own message loop, so it also works without
    // run().
    TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

void Shell::post_to_main(std::function<void()> task) {
    {
        std::lock_guard lock(g_posted_mutex);
        // Queued before the message is sent, so the dispatcher finds the task when it wakes.
        // Without a dispatcher window the task stays queued until a later post sends a message.
        g_posted.push_back(std::move(task));
    }
    if (g_dispatcher)
        PostMessageW(g_dispatcher, posted_message, 0, 0);
}

void Shell::run_on_main(std::function<void()> task) {
    // On the main thread the task runs before this returns, ahead of tasks already queued; from
    // another thread it returns at once and the task follows later.
    if (on_main_thread())
        task();
    else
        post_to_main(std::move(task));
}

bool Shell::on_main_thread() {
    // Zero means that no Shell has been created yet; run_on_main() then calls the task directly on
    // whichever thread asked.
    return g_main_thread == 0 || GetCurrentThreadId() == g_main_thread;
}

} // namespace brambledock::platform
