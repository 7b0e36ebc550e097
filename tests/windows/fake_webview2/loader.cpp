// The loader's entry points, the environment and the controller.
//
// BRAMBLEDOCK_FAKE_WEBVIEW2_NO_RUNTIME=1 makes the loader answer as it does where no runtime
// is installed.
#include "fake_webview2.h"
#include "requests.h"

#include <shellapi.h>

namespace fake_webview2 {

namespace {

// Owns one reference to its web view, taken over from make_web_view and given back in the
// destructor. The view therefore lives at least as long as the controller, and longer if the
// program took a reference of its own.
struct Controller : Object<Controller, ICoreWebView2Controller2> {
    HWND parent;
    ICoreWebView2* view;

    static bool answers(REFIID id) {
        // The second version extends the first and its table begins with the same slots, so one
        // pointer serves for both identifiers.
        return IsEqualIID(id, IID_ICoreWebView2Controller) || IsEqualIID(id, IID_ICoreWebView2Controller2);
    }
    Controller(HWND window, ICoreWebView2Environment* environment)
        : parent(window), view(make_web_view(window, environment)) {
        // Built once, when the first controller is made, and shared by all later ones; the objects
        // differ only in their fields.
        static ICoreWebView2Controller2Vtbl table = [] {
            ICoreWebView2Controller2Vtbl t;
            // Must come before the assignments below: it stubs the whole table and would wipe out
            // slots already filled.
            basics(t);
            t.put_Bounds = [](ICoreWebView2Controller2*, RECT bounds) -> HRESULT {
                trace({"put_Bounds", std::to_string(bounds.left) + "," + std::to_string(bounds.top) + "," +
                                         std::to_string(bounds.right) + "," + std::to_string(bounds.bottom)});
                return S_OK;
            };
            t.get_CoreWebView2 = [](ICoreWebView2Controller2* object, ICoreWebView2** out) -> HRESULT {
                auto* shown = self(object)->view;
                // The caller gets a reference of its own to release; without it, that release
                // would use up the controller's.
                shown->lpVtbl->AddRef(shown);
                *out = shown;
                return S_OK;
            };
            t.put_DefaultBackgroundColor = [](ICoreWebView2Controller2*,
                                              COREWEBVIEW2_COLOR colour) -> HRESULT {
                trace({"put_DefaultBackgroundColor",
                       std::to_string(colour.A) + "," + std::to_string(colour.R) + "," +
                           std::to_string(colour.G) + "," + std::to_string(colour.B)});
                return S_OK;
            };
            t.Close = [](ICoreWebView2Controller2*) -> HRESULT {
                trace({"Close"});
                return S_OK;
            };
            return t;
        }();
        lpVtbl = &table;
    }
    ~Controller() { view->lpVtbl->Release(view); }
};

// Makes controllers and responses for the program. Controllers arrive through a queued callback,
// responses are returned directly from the call.
struct Environment : Object<Environment, ICoreWebView2Environment> {
    static bool answers(REFIID id) { return IsEqualIID(id, IID_ICoreWebView2Environment); }
    Environment() {
        static ICoreWebView2EnvironmentVtbl table = [] {
            ICoreWebView2EnvironmentVtbl t;
            basics(t);
            t.CreateCoreWebView2Controller =
                [](ICoreWebView2Environment* object, HWND parent,
                   ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) -> HRESULT {
                // Checked before anything is queued, so a refused handler gets its error from this
                // call and is never invoked.
                if (!answers_for(reinterpret_cast<IUnknown*>(handler),
                                 IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                 "CreateCoreWebView2ControllerCompletedHandler"))
                    return E_NOINTERFACE;
                trace({"CreateCoreWebView2Controller", IsWindow(parent) ? "window" : "no-window"});
                // The task runs after this call has returned, when the program may have released
                // both objects. These two references keep the handler and the environment alive
                // until the task gives them back.
                handler->lpVtbl->AddRef(handler);
                add_ref(object);
                later([object, parent, handler] {
                    // Starts with one reference, held by this task. A handler that wants to keep
                    // the controller must add its own during Invoke, since the release that
                    // follows deletes a controller nobody else holds.
                    auto* controller = new Controller(parent, object);
                    handler->lpVtbl->Invoke(handler, S_OK,
                                            reinterpret_cast<ICoreWebView2Controller*>(controller));
                    Controller::release(controller);
                    handler->lpVtbl->Release(handler);
                    release(object);
                });
                return S_OK;
            };
            t.CreateWebResourceResponse = [](ICoreWebView2Environment*, IStream* content, int status, LPCWSTR,
                                             LPCWSTR headers,
                                             ICoreWebView2WebResourceResponse** out) -> HRESULT {
                return make_response(content, status, headers, out);
            };
            return t;
        }();
        lpVtbl = &table;
    }
};

// The program's arguments as it reads them, one field each: which start of the program the
// lines that follow belong to.
void trace_start() {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    // Put together by hand because the number of arguments is known only at run time, while
    // trace() takes a fixed list. Arguments "a" and "b" give "start", "a" and "b" separated by
    // tabs; index 0, the program's own name, is left out.
    std::string line = "start";
    for (int i = 1; i < count; ++i)
        line += "\t" + narrow(arguments[i]);
    // The pointers and their texts are one block, so a single free releases them all.
    LocalFree(arguments);
    trace_line(line);
}

bool no_runtime() {
    // Only the exact value "1" counts; unset or anything else means the runtime is present.
    return environment_variable("BRAMBLEDOCK_FAKE_WEBVIEW2_NO_RUNTIME") == "1";
}

} // namespace

} // namespace fake_webview2

using namespace fake_webview2;

// The only entry point that writes the "start" line, so each version query opens a new section of
// the trace, even when no runtime is reported.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR browser_folder, LPWSTR* version) {
    trace_start();
    trace({"GetAvailableCoreWebView2BrowserVersionString", narrow(browser_folder)});
    if (no_runtime()) {
        *version = nullptr;
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    *version = co_text("120.0.0.0 stand-in");
    return S_OK;
}

// Checks first, queues last: a missing runtime, a refused handler or refused options each return
// an error at once, before the call itself is traced and without the handler being invoked. On
// success the environment reaches the handler later, through the message loop.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    if (no_runtime())
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (!answers_for(reinterpret_cast<IUnknown*>(handler),
                     IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                     "CreateCoreWebView2EnvironmentCompletedHandler"))
        return E_NOINTERFACE;
    // Stays in the trace when the program passes no options or their arguments cannot be read,
    // which keeps those cases apart from an empty argument text.
    std::string arguments = "no-options";
    if (options) {
        if (!answers_for(reinterpret_cast<IUnknown*>(options), IID_ICoreWebView2EnvironmentOptions,
                         "EnvironmentOptions"))
            return E_NOINTERFACE;
        LPWSTR text = nullptr;
        if (SUCCEEDED(options->lpVtbl->get_AdditionalBrowserArguments(options, &text))) {
            arguments = narrow(text);
            // The getter hands over a text the receiver must free; narrow() has already made the
            // copy that is traced.
            CoTaskMemFree(text);
        }
    }
    trace(
        {"CreateCoreWebView2EnvironmentWithOptions", narrow(browser_folder), narrow(data_folder), arguments});
    // Runs on the thread that makes the environment, ahead of the first task queued below.
    start_dispatch();
    handler->lpVtbl->AddRef(handler);
    later([handler] {
        // Same lifetime rule as for controllers: the task's reference ends after Invoke, and the
        // environment survives only if the handler took one.
        auto* environment = new Environment;
        handler->lpVtbl->Invoke(handler, S_OK, environment);
        Environment::release(environment);
        handler->lpVtbl->Release(handler);
    });
    return S_OK;
}
