// A stand-in for the WebView2 runtime, for the Windows journeys under Wine, where no real
// runtime can be had. WebView2Loader.dll of our own: its environment, controller and web view
// behave as the documented runtime does where the program relies on it (callbacks come later
// through the thread's message loop, never inside the call; handlers are asked for their
// interfaces; private-scheme requests go through WebResourceRequested), and every call the
// program makes is written to a trace the journey checks. Its "page" is not a JavaScript
// engine but a list of steps the journey gives it (page_steps.cpp).
//
// The objects are written against the SDK header's C interfaces (CINTERFACE): each vtable is
// a plain table, every slot we do not implement answers E_NOTIMPL and is traced.
#pragma once

#define CINTERFACE
#define COBJMACROS
// clang-format off
#include <windows.h>
// clang-format on
#include "WebView2.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fake_webview2 {

// --- Trace and texts

// One line of the trace (BRAMBLEDOCK_FAKE_WEBVIEW2_TRACE), fields separated by tabs; line
// breaks and tabs inside a field are written as \n and \t.
void trace(std::initializer_list<std::string> fields);
// A line whose fields are escaped already.
void trace_line(const std::string& line);
std::string narrow(LPCWSTR text);
std::wstring widen(const std::string& text);
// A copy the receiver frees with CoTaskMemFree, as the runtime hands out its texts.
LPWSTR co_text(const std::string& text);
std::string environment_variable(const char* name);

// --- The message loop of the thread that made the environment

// `task` runs later from the thread's message loop, never inside the current call.
void later(std::function<void()> task);
void after(unsigned milliseconds, std::function<void()> task);
void start_dispatch();

// --- COM objects

// Every slot of a vtable answers E_NOTIMPL (traced with the slot's number) until it is given
// a function. On x86-64 there is one calling convention and the caller cleans up, so a
// function without parameters serves every slot whatever its arguments.
void stub_all(void* table, std::size_t size);
template <class Table> void stub_all(Table& table) {
    stub_all(&table, sizeof table);
}

// A reference-counted object implementing the C interface `Interface` (its first base, so
// the interface pointer is the object's address). `Self::answers(id)` says which interface
// identifiers it gives out beside IUnknown.
template <class Self, class Interface> struct Object : Interface {
    LONG references = 1;

    static Self* self(Interface* object) { return static_cast<Self*>(object); }
    static HRESULT STDMETHODCALLTYPE query(Interface* object, REFIID id, void** out) {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(id, IID_IUnknown) || Self::answers(id)) {
            *out = object;
            InterlockedIncrement(&self(object)->references);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    static ULONG STDMETHODCALLTYPE add_ref(Interface* object) {
        return static_cast<ULONG>(InterlockedIncrement(&self(object)->references));
    }
    static ULONG STDMETHODCALLTYPE release(Interface* object) {
        const LONG left = InterlockedDecrement(&self(object)->references);
        if (left == 0)
            delete self(object);
        return static_cast<ULONG>(left);
    }
    template <class Table> static void basics(Table& table) {
        stub_all(table);
        table.QueryInterface = query;
        table.AddRef = add_ref;
        table.Release = release;
    }
};

// Asks one of the program's objects for `id`, as the runtime does before it keeps or
// marshals a handler; traced when refused.
bool answers_for(IUnknown* object, REFIID id, const char* interface_name);

// --- Requests of the private schemes

struct Answer {
    bool answered = false;
    int status = 0;
    std::string headers; // "Name: value" lines, as the program gave them
    std::string body;
};

struct Request {
    std::string method, uri;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

class WebView;

// Raises WebResourceRequested for `request` when a filter of `view` matches it; `done` gets
// the program's answer once its deferral is completed (or an unanswered Answer when no
// filter matched). Returns false when the request is not one of the program's.
bool send_request(WebView& view, Request request, std::function<void(Answer)> done);

// --- The web view

ICoreWebView2* make_web_view(HWND parent, ICoreWebView2Environment* environment);
ICoreWebView2Environment* make_environment();
ICoreWebView2Controller* make_controller(HWND parent, ICoreWebView2Environment* environment);

// What the page steps need of the web view.
struct PageHooks {
    std::function<void(Request, std::function<void(Answer)>)> fetch;
    std::function<void(const std::string& json)> post_message;
    std::function<std::string()> scripts;  // every document-created script, in order
    std::function<std::string()> executed; // every script the program ran, in order
    HWND window = nullptr;
};
// Runs the journey's steps (BRAMBLEDOCK_FAKE_WEBVIEW2_PAGE) once the page has loaded.
void run_page_steps(PageHooks hooks);

} // namespace fake_webview2
