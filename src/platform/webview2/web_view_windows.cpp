// WebView2 behind platform/ui/web_view.h: a Win32 window, its message loop, and the WebView2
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
// this file translates them (webview2_addresses.h) to and from the addresses WebView2 sees:
// addresses going in and out, the header values of the scheme's requests and answers (so CORS
// sees the page's real origin), and the page scripts, which name the ipc scheme's base address.
//
// Everything here runs on the main thread (WebView2's objects belong to the thread that made
// them); main_thread_windows.cpp hands work over to it.
#include "platform/files/data_folder_mode.h"
#include "platform/os/windows_text.h"
#include "platform/ui/web_view.h"
#include "platform/webview2/main_thread_windows.h"
#include "platform/webview2/scheme_responder_windows.h"
#include "platform/webview2/webview2_addresses.h"
#include "platform/webview2/webview2_com_windows.h"
#include "platform/webview2/webview2_loader_windows.h"

// windows.h (winsock2.h, where used) before the other Windows headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on
#include <brambledock/build_settings.h>
#include <map>
#include <nlohmann/json.hpp>

namespace brambledock::platform {
namespace {

using Microsoft::WRL::ComPtr;
using webview2::callback;
using webview2::hresult_text;
using webview2::take_text;

constexpr wchar_t window_class[] = L"BrambleDockMainWindow";

} // namespace

// ---------------------------------------------------------------------------------------
// Shell

struct Shell::Impl {
    ShellOptions options;
    // A scheme has to be registered before the web view is set up, because its request filter is
    // added only then.
    std::map<std::string, SchemeHandler> schemes;
    std::vector<std::string> scripts; // in the order they were added
    std::map<std::string, MessageHandler> message_handlers;
    std::vector<std::function<void()>> ready;
    std::function<void()> page_loaded;
    std::function<void(std::string)> web_view_failed;
    std::function<void()> first_paint;

    HWND window = nullptr;
    ComPtr<ICoreWebView2Environment> environment;
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2> webview;
    std::string pending_uri; // loaded once the web view exists
    // Set when the first page's content starts loading; from then on a failed web view process is
    // no longer reported.
    bool page_shown = false;
    // Tells WM_DESTROY that the exit code is already decided and must not be overwritten.
    bool quitting = false;
    int exit_code = 0;

    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        // Null until WM_NCCREATE has stored the pointer. Windows sends some messages earlier than
        // that, which is why the cases below test it.
        auto* impl = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        switch (message) {
        case WM_NCCREATE: {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
            // The last argument of CreateWindowExW arrives here. The case then falls through to
            // DefWindowProcW, whose result lets the creation of the window go on; returning 0
            // would cancel it.
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            break;
        }
        case WM_SIZE:
            // The controller is made asynchronously, so the first sizes find none. The callback
            // that receives it sets the bounds itself.
            if (impl && impl->controller) {
                RECT bounds{};
                GetClientRect(window, &bounds);
                impl->controller->put_Bounds(bounds);
            }
            return 0;
        case WM_DESTROY:
            if (impl) {
                // Keeps the destructor from destroying the window a second time and makes
                // window_title() answer with an empty text.
                impl->window = nullptr;
                // Closing the only window ends the program normally.
                if (!impl->quitting) {
                    // Skipped if quit() came first: after quit(3), the destruction of the window
                    // leaves the exit code at 3 and posts no second WM_QUIT.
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

    // Built anew from the registered names on each call, so a scheme added later is included
    // without any cache to refresh.
    webview2::OriginTranslation addresses() const {
        std::vector<std::string> names;
        for (const auto& [name, handler] : schemes)
            names.push_back(name);
        return webview2::OriginTranslation(std::move(names));
    }
    std::string to_web(const std::string& text) const { return addresses().to_web(text); }
    std::string from_web(const std::string& text) const { return addresses().from_web(text); }

    void fail_web_view(const std::string& reason) {
        if (web_view_failed)
            web_view_failed(reason);
    }

    void on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
        ComPtr<ICoreWebView2WebResourceRequest> request;
        if (FAILED(args->get_Request(&request)))
            return;
        // The copy still has WebView2's spelling here, which scheme_of() needs; the address is
        // translated only after the scheme is found. The scheme pointer refers into the
        // translation's own list, so that object has to live as long as the pointer is used.
        SchemeRequest copy = webview2::read_request(*request.Get());
        const auto translation = addresses();
        const std::string* scheme = translation.scheme_of(copy.uri);
        // An address of no private scheme is left alone: with no response set, WebView2 goes on
        // with the request itself.
        if (!scheme)
            return;
        // The lookup cannot miss, as the translation's names were taken from this same map.
        const SchemeHandler& handler = schemes.at(*scheme);
        copy.uri = translation.from_web(copy.uri);
        for (auto& [name, value] : copy.headers)
            value = translation.from_web(value);
        webview2::PendingRequest pending;
        pending.to_web = [this](const std::string& text) { return to_web(text); };
        pending.environment = environment;
        pending.args = args;
        // The deferral keeps the request open after this event returns, so the handler may answer
        // later. If there is none, the handler is not called at all.
        if (FAILED(args->GetDeferral(&pending.deferral)))
            return;
        handler(std::move(copy), webview2::scheme_responder(std::move(pending)));
    }

    // Passes a page's message to the handler it names. The message is a JSON object with two
    // strings: {"handler":"ipc","text":"hi"} calls the handler registered as "ipc" with "hi" and
    // the address of the sending page. Any other shape, or an unknown name, is dropped without an
    // answer to the page.
    void on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
        LPWSTR json_text = nullptr, source_text = nullptr;
        args->get_WebMessageAsJson(&json_text);
        args->get_Source(&source_text);
        const std::string json = take_text(json_text);
        const std::string source = take_text(source_text);
        // The last argument turns exceptions off: malformed JSON gives a discarded value, which is
        // not an object and so fails the test below.
        const auto message = nlohmann::json::parse(json, nullptr, false);
        if (!message.is_object() || !message.contains("handler") || !message["handler"].is_string() ||
            !message.contains("text") || !message["text"].is_string())
            return;
        const auto handler = message_handlers.find(message["handler"].get<std::string>());
        if (handler != message_handlers.end())
            handler->second(message["text"].get<std::string>(), from_web(source));
    }

    // The web view is there: settings, the private schemes, the channel, the scripts (each
    // registered before the next, and all before the first page), then the page.
    void set_up_web_view() {
        ComPtr<ICoreWebView2Settings> settings;
        if (SUCCEEDED(webview->get_Settings(&settings))) {
            settings->put_AreDevToolsEnabled(options.developer_tools ? TRUE : FALSE);
            settings->put_IsWebMessageEnabled(TRUE);
            settings->put_IsStatusBarEnabled(FALSE);
        }
        for (const auto& [name, handler] : schemes) {
            webview->AddWebResourceRequestedFilter(widen(webview2::scheme_prefix(name) + "*").c_str(),
                                                   COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        }
        // Each registration overwrites the token, since no handler is removed again.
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
                // This event comes with each page that loads, so page_loaded runs again after a
                // later navigation, not just for the first page.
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
        add_scripts_then_load(0);
    }

    // Adds the scripts one at a time: the completion of one starts the next. With two scripts it
    // is called with 0, 1 and 2, and the call with 2 loads the page. A failure breaks the chain,
    // so the page is not loaded without one of its scripts; web_view_failed gets the reason.
    void add_scripts_then_load(std::size_t next) {
        if (next == scripts.size()) {
            // With no address waiting, the web view stays without a page until load_uri() is
            // called.
            if (!pending_uri.empty())
                webview->Navigate(widen(to_web(pending_uri)).c_str());
            return;
        }
        // The origins in the script are translated only now, so that schemes registered after the
        // script was added are covered as well.
        const HRESULT added = webview->AddScriptToExecuteOnDocumentCreated(
            widen(addresses().script_for_web(scripts[next])).c_str(),
            callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT,
                     LPCWSTR>([this, next](HRESULT result, LPCWSTR) {
                if (FAILED(result)) {
                    fail_web_view("cannot add a page script: " + hresult_text(result));
                    return S_OK;
                }
                add_scripts_then_load(next + 1);
                return S_OK;
            }).Get());
        // Reports a call that is refused at once; the callback above reports one that fails later.
        if (FAILED(added))
            fail_web_view("cannot add a page script: " + hresult_text(added));
    }
};

namespace {
// Set while a Shell exists, so that create() can refuse a second one.
Shell::Impl* g_shell = nullptr;
} // namespace

Shell::Shell(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {
}

Shell::~Shell() {
    // The order matters: held requests are let go first, then the controller is closed, and only
    // then is its parent window destroyed.
    webview2::release_hanging_requests();
    if (m_impl->controller)
        m_impl->controller->Close();
    // WM_DESTROY is handled inside this call and still uses the Impl, which is freed only after
    // the destructor's body has ended.
    if (m_impl->window)
        DestroyWindow(m_impl->window);
    g_shell = nullptr;
}

Result<std::unique_ptr<Shell>> Shell::create(const ShellOptions& options) {
    if (options.automation)
        return Error{std::string("this build cannot be driven by WebDriver")};
    if (g_shell)
        return Error{std::string("one Shell per process")};
    // RPC_E_CHANGED_MODE says that COM already runs on this thread in another mode, which is
    // accepted here instead of ending the start.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com) && com != RPC_E_CHANGED_MODE)
        return Error{"cannot start COM: " + hresult_text(com)};
    // This makes the calling thread the main thread, so create() has to be called on the thread
    // that will later call run().
    if (auto dispatch = start_main_thread_dispatch(); !dispatch)
        return Error{dispatch.error()};

    auto impl = std::make_unique<Impl>();
    impl->options = options;
    g_shell = impl.get();
    return std::unique_ptr<Shell>(new Shell(std::move(impl)));
}

void Shell::register_scheme(const std::string& name, SchemeHandler handler) {
    // A second registration under the same name replaces the first, unlike add_message_handler(),
    // which refuses it.
    m_impl->schemes[name] = std::move(handler);
}

Result<Ok> Shell::add_user_script(const UserScript& script) {
    if (script.allowed_urls.empty())
        return Error{std::string("a page script must name the pages it may run on")};
    m_impl->scripts.push_back(webview2::guarded_script(script));
    return Ok{};
}

Result<Ok> Shell::add_message_handler(const std::string& name, MessageHandler handler) {
    if (m_impl->message_handlers.contains(name))
        return Error{"a message handler named " + name + " exists already"};
    m_impl->message_handlers[name] = std::move(handler);
    // The channel's script joins the same ordered list, so it is registered ahead of page scripts
    // that are added after the handler.
    m_impl->scripts.push_back(webview2::message_channel_script(name));
    return Ok{};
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

// Works in two stages. The checks, the window and the start of the environment happen before it
// returns, and their failures are its error. The environment and the controller arrive later
// through the message loop, and their failures go to web_view_failed. An Ok therefore means that
// the web view has been started, not that it is there.
Result<Ok> Shell::open_main_window(const WindowOptions& window, const std::string& uri) {
    Impl& impl = *m_impl;
    auto loader = webview2::load_loader();
    if (!loader)
        return Error{loader.error()};
    if (auto version = webview2::runtime_version(*loader); !version)
        return Error{version.error()};
    // Done before the environment is created, because that is given this folder to keep its data
    // in.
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
    // A window class takes a system colour in place of a brush as its index plus one, so that
    // index 0 is not mistaken for no brush.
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
    // At 144 DPI a width of 800 becomes 800 * 144 / 96 = 1200 pixels; at 96 DPI it stays 800.
    RECT frame{0, 0, MulDiv(window.width, static_cast<int>(dpi), 96),
               MulDiv(window.height, static_cast<int>(dpi), 96)};
    // The frame grows the rectangle in all directions, so left and top turn negative; the window's
    // size is therefore taken as right minus left and bottom minus top.
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    // The Impl is passed along for WM_NCCREATE to store. It lives on the heap under m_impl, so the
    // window and the callbacks below can keep its address.
    impl.window = CreateWindowExW(0, window_class, widen(window.title).c_str(), WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                                  frame.bottom - frame.top, nullptr, nullptr, instance, &impl);
    if (!impl.window)
        return Error{"cannot create the main window: " + last_error_message()};
    // Shown before the web view exists, so the background colour appears at once and not after the
    // runtime has started.
    ShowWindow(impl.window, SW_SHOW);
    UpdateWindow(impl.window);
    // Read only when the scripts are in, so a load_uri() made before the web view exists can still
    // replace it.
    impl.pending_uri = uri;

    std::wstring arguments = L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
    if (impl.options.autoplay_without_gesture)
        arguments += L" --autoplay-policy=no-user-gesture-required";
    const auto environment_options = webview2::environment_options(arguments);
    // The callbacks run after this function has returned. They therefore copy the background
    // colour, while the Impl they refer to belongs to the Shell.
    const HRESULT started = loader->create_environment(
        nullptr, impl.options.data_directory.wstring().c_str(), environment_options.Get(),
        callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                 ICoreWebView2Environment*>([&impl, background](HRESULT result,
                                                                ICoreWebView2Environment* environment) {
            if (FAILED(result) || !environment) {
                impl.fail_web_view("cannot create the web view's environment: " + hresult_text(result));
                return S_OK;
            }
            // Kept because each answer to a scheme request needs the environment to create its
            // response.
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
                    // Older runtimes lack this interface; the query then fails and the web view
                    // keeps its default colour. The 255 is the alpha value, fully opaque.
                    ComPtr<ICoreWebView2Controller2> with_colour;
                    if (background &&
                        SUCCEEDED(controller->QueryInterface(IID_PPV_ARGS(with_colour.GetAddressOf()))))
                        with_colour->put_DefaultBackgroundColor(
                            {255, background->red, background->green, background->blue});
                    controller->get_CoreWebView2(&impl.webview);
                    // WM_SIZE did nothing while there was no controller, so the present size has
                    // to be applied here.
                    RECT bounds{};
                    GetClientRect(impl.window, &bounds);
                    controller->put_Bounds(bounds);
                    impl.set_up_web_view();
                    return S_OK;
                }).Get());
        }).Get());
    if (FAILED(started))
        return Error{"cannot create the web view's environment: " + hresult_text(started)};
    return Ok{};
}

// Before the web view exists the address is only remembered, and a later call replaces an earlier
// one.
void Shell::load_uri(const std::string& uri) {
    if (m_impl->webview)
        m_impl->webview->Navigate(widen(m_impl->to_web(uri)).c_str());
    else
        m_impl->pending_uri = uri;
}

std::string Shell::current_uri() const {
    // Until the web view exists, this is the address that is waiting to be loaded.
    if (!m_impl->webview)
        return m_impl->pending_uri;
    LPWSTR source = nullptr;
    m_impl->webview->get_Source(&source);
    return m_impl->from_web(take_text(source));
}

std::string Shell::window_title() const {
    if (!m_impl->window)
        return {};
    // One more than the length, for the closing null that GetWindowTextW writes. For "Dock" the
    // buffer has 5 characters, the call returns 4, and the resize cuts the null off.
    std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(m_impl->window)) + 1, L'\0');
    title.resize(static_cast<std::size_t>(
        GetWindowTextW(m_impl->window, title.data(), static_cast<int>(title.size()))));
    return narrow(title);
}

// Success hands over the result as JSON text, so a script that gives the string hi yields "hi"
// with its quotes. The callback may be empty; the script runs all the same.
void Shell::evaluate_script(const std::string& source, std::function<void(Result<std::string>)> done) {
    // Here the callback runs before this function returns; otherwise it runs later, when WebView2
    // reports the result.
    if (!m_impl->webview) {
        if (done)
            done(Error{std::string("no page is shown")});
        return;
    }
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
    // Posted instead of called, so the callbacks run once the loop is turning, where a quit() from
    // one of them has a loop to end. The moved-from entries are then cleared.
    for (auto& ready : m_impl->ready)
        post_to_main(std::move(ready));
    m_impl->ready.clear();
    MSG message{};
    // GetMessageW gives 0 for WM_QUIT and -1 on an error; testing for more than 0 ends the loop on
    // both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return m_impl->exit_code;
}

void Shell::quit(int exit_code) {
    // PostQuitMessage reaches the queue of the thread that calls it, so it has to run on the main
    // thread to end run().
    run_on_main([impl = m_impl.get(), exit_code] {
        impl->quitting = true;
        impl->exit_code = exit_code;
        PostQuitMessage(exit_code);
    });
}

} // namespace brambledock::platform
