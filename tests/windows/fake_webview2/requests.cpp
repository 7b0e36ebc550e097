// The objects of one private-scheme request: the event's arguments, the request with its
// headers, the deferral that holds it open, and the answer the program makes through the
// environment.
#include "requests.h"

#include "fake_webview2.h"

#include <memory>
#include <shlwapi.h>

namespace fake_webview2 {

namespace {

// Walks its own copy of the headers, so it stays valid after the collection it came from is gone.
// `at` runs from 0 to the number of headers, and that last value means past the end.
struct HeaderIterator : Object<HeaderIterator, ICoreWebView2HttpHeadersCollectionIterator> {
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t at = 0;

    static bool answers(REFIID id) { return IsEqualIID(id, IID_ICoreWebView2HttpHeadersCollectionIterator); }
    HeaderIterator() {
        static ICoreWebView2HttpHeadersCollectionIteratorVtbl table = [] {
            ICoreWebView2HttpHeadersCollectionIteratorVtbl t;
            basics(t);
            t.GetCurrentHeader = [](ICoreWebView2HttpHeadersCollectionIterator* object, LPWSTR* name,
                                    LPWSTR* value) -> HRESULT {
                auto* it = self(object);
                // Past the end there is nothing to give; both outputs are left untouched.
                if (it->at >= it->headers.size())
                    return E_INVALIDARG;
                *name = co_text(it->headers[it->at].first);
                *value = co_text(it->headers[it->at].second);
                return S_OK;
            };
            t.get_HasCurrentHeader = [](ICoreWebView2HttpHeadersCollectionIterator* object,
                                        BOOL* has) -> HRESULT {
                *has = self(object)->at < self(object)->headers.size();
                return S_OK;
            };
            t.MoveNext = [](ICoreWebView2HttpHeadersCollectionIterator* object, BOOL* has) -> HRESULT {
                // Stops at the end, however often it is called. With two headers, the first call
                // moves to 1 and answers true, the second moves to 2 and answers false, and
                // further calls stay at 2.
                auto* it = self(object);
                if (it->at < it->headers.size())
                    ++it->at;
                *has = it->at < it->headers.size();
                return S_OK;
            };
            return t;
        }();
        lpVtbl = &table;
    }
};

// A snapshot of the request's headers that can only be iterated; lookups by name and changes fall
// to the stubbed slots and answer E_NOTIMPL.
struct Headers : Object<Headers, ICoreWebView2HttpRequestHeaders> {
    std::vector<std::pair<std::string, std::string>> headers;

    static bool answers(REFIID id) { return IsEqualIID(id, IID_ICoreWebView2HttpRequestHeaders); }
    Headers() {
        static ICoreWebView2HttpRequestHeadersVtbl table = [] {
            ICoreWebView2HttpRequestHeadersVtbl t;
            basics(t);
            t.GetIterator = [](ICoreWebView2HttpRequestHeaders* object,
                               ICoreWebView2HttpHeadersCollectionIterator** out) -> HRESULT {
                // Made with one reference, which passes to the caller; the same holds for the
                // other objects these methods create and hand out.
                auto* it = new HeaderIterator;
                it->headers = self(object)->headers;
                *out = it;
                return S_OK;
            };
            return t;
        }();
        lpVtbl = &table;
    }
};

// The program's view of the request. Each getter builds a fresh text, stream or collection that
// belongs to the caller.
struct RequestObject : Object<RequestObject, ICoreWebView2WebResourceRequest> {
    Request request;

    static bool answers(REFIID id) { return IsEqualIID(id, IID_ICoreWebView2WebResourceRequest); }
    RequestObject() {
        static ICoreWebView2WebResourceRequestVtbl table = [] {
            ICoreWebView2WebResourceRequestVtbl t;
            basics(t);
            t.get_Uri = [](ICoreWebView2WebResourceRequest* object, LPWSTR* uri) -> HRESULT {
                *uri = co_text(self(object)->request.uri);
                return S_OK;
            };
            t.get_Method = [](ICoreWebView2WebResourceRequest* object, LPWSTR* method) -> HRESULT {
                *method = co_text(self(object)->request.method);
                return S_OK;
            };
            t.get_Content = [](ICoreWebView2WebResourceRequest* object, IStream** content) -> HRESULT {
                // An empty body gives a null stream along with S_OK, so the caller has to test the
                // pointer. Otherwise the stream holds its own copy of the bytes and does not
                // depend on the request staying alive.
                const auto& body = self(object)->request.body;
                *content = body.empty() ? nullptr
                                        : SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()),
                                                            static_cast<UINT>(body.size()));
                return S_OK;
            };
            t.get_Headers = [](ICoreWebView2WebResourceRequest* object,
                               ICoreWebView2HttpRequestHeaders** out) -> HRESULT {
                auto* headers = new Headers;
                headers->headers = self(object)->request.headers;
                *out = headers;
                return S_OK;
            };
            return t;
        }();
        lpVtbl = &table;
    }
};

// Carries the program's answer from make_response to complete(). Beyond reference counting every
// slot is a stub, so the program can pass it on but not read or change it.
struct Response : Object<Response, ICoreWebView2WebResourceResponse> {
    Answer answer;

    static bool answers(REFIID id) { return IsEqualIID(id, IID_ICoreWebView2WebResourceResponse); }
    // The address of this one table also serves as the mark of our own responses: put_Response
    // compares against it before it casts.
    static ICoreWebView2WebResourceResponseVtbl* vtable() {
        static ICoreWebView2WebResourceResponseVtbl table = [] {
            ICoreWebView2WebResourceResponseVtbl t;
            basics(t);
            return t;
        }();
        return &table;
    }
    Response() { lpVtbl = vtable(); }
};

struct Deferral;

// Ties one request together: it owns the request object, the response once set, and the callback
// that takes the answer. The answer leaves through complete(), either straight after the event or
// from a deferral.
struct Args : Object<Args, ICoreWebView2WebResourceRequestedEventArgs> {
    // The initial reference belongs to these arguments and is released in the destructor;
    // get_Request adds one for each caller.
    RequestObject* request = new RequestObject;
    Response* response = nullptr;
    std::function<void(Answer)> done;
    // Set by GetDeferral and never cleared: from then on only the deferral's Complete delivers the
    // answer.
    bool deferred = false;

    static bool answers(REFIID id) { return IsEqualIID(id, IID_ICoreWebView2WebResourceRequestedEventArgs); }
    Args();
    // Does not call `done`: if a deferral is released without Complete, the request simply goes
    // unanswered.
    ~Args() {
        RequestObject::release(request);
        if (response)
            Response::release(response);
    }
    void complete() {
        if (!done)
            return;
        // Moved out and cleared before the call, so the answer is delivered at most once, even if
        // Complete is called twice or again from inside the callback.
        auto finished = std::move(done);
        done = nullptr;
        // With no response set, the default Answer goes out with `answered` false, which the page
        // steps trace as a network error.
        finished(response ? response->answer : Answer{});
    }
};

// Keeps the event's arguments alive for as long as the program holds the deferral, which may be
// long after the event itself has returned.
struct Deferral : Object<Deferral, ICoreWebView2Deferral> {
    Args* args;

    static bool answers(REFIID id) { return IsEqualIID(id, IID_ICoreWebView2Deferral); }
    explicit Deferral(Args* owner) : args(owner) {
        Args::add_ref(args);
        static ICoreWebView2DeferralVtbl table = [] {
            ICoreWebView2DeferralVtbl t;
            basics(t);
            t.Complete = [](ICoreWebView2Deferral* object) -> HRESULT {
                // The answer goes to the page later, as the runtime's does.
                Args* held = self(object)->args;
                // The program may release the deferral right after Complete, before the task runs;
                // this reference keeps the arguments alive until then.
                Args::add_ref(held);
                later([held] {
                    held->complete();
                    Args::release(held);
                });
                return S_OK;
            };
            return t;
        }();
        lpVtbl = &table;
    }
    ~Deferral() { Args::release(args); }
};

// Defined down here because GetDeferral creates a Deferral, which must be a complete type by then.
Args::Args() {
    static ICoreWebView2WebResourceRequestedEventArgsVtbl table = [] {
        ICoreWebView2WebResourceRequestedEventArgsVtbl t;
        basics(t);
        t.get_Request = [](ICoreWebView2WebResourceRequestedEventArgs* object,
                           ICoreWebView2WebResourceRequest** out) -> HRESULT {
            RequestObject::add_ref(self(object)->request);
            *out = self(object)->request;
            return S_OK;
        };
        t.put_Response = [](ICoreWebView2WebResourceRequestedEventArgs* object,
                            ICoreWebView2WebResourceResponse* answer) -> HRESULT {
            // Only answers the environment made are accepted, as with the runtime.
            if (!answer || answer->lpVtbl != Response::vtable())
                return E_INVALIDARG;
            auto* args = self(object);
            // Taken before the old one is released: if the program sets the same response twice,
            // releasing first could delete it.
            Response::add_ref(answer);
            if (args->response)
                Response::release(args->response);
            // The cast holds only because the table comparison above has shown that the object is
            // a Response.
            args->response = static_cast<Response*>(answer);
            return S_OK;
        };
        t.GetDeferral = [](ICoreWebView2WebResourceRequestedEventArgs* object,
                           ICoreWebView2Deferral** out) -> HRESULT {
            self(object)->deferred = true;
            *out = new Deferral(self(object));
            return S_OK;
        };
        t.get_ResourceContext = [](ICoreWebView2WebResourceRequestedEventArgs*,
                                   COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) -> HRESULT {
            *context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
            return S_OK;
        };
        return t;
    }();
    lpVtbl = &table;
}

} // namespace

// The caller receives the single initial reference and must release it. `done` gets the answer
// later, through complete().
ICoreWebView2WebResourceRequestedEventArgs* make_request_args(Request request,
                                                              std::function<void(Answer)> done) {
    auto* args = new Args;
    args->request->request = std::move(request);
    args->done = std::move(done);
    return args;
}

// Meant for after the event's handlers have run: without a deferral the answer, or its absence, is
// final and goes out inside this call. `object` must come from make_request_args, since it is cast
// unchecked.
void finish_if_not_deferred(ICoreWebView2WebResourceRequestedEventArgs* object) {
    auto* args = static_cast<Args*>(object);
    if (!args->deferred)
        args->complete();
}

// Reads the whole content at once, so what the program does with its stream afterwards no longer
// affects the answer.
HRESULT make_response(IStream* content, int status, LPCWSTR headers, ICoreWebView2WebResourceResponse** out) {
    auto* response = new Response;
    response->answer.answered = true;
    response->answer.status = status;
    response->answer.headers = narrow(headers);
    if (content) {
        LARGE_INTEGER start{};
        // A stream the program has just written stands at its end, and reading from there would
        // give an empty body.
        content->lpVtbl->Seek(content, start, STREAM_SEEK_SET, nullptr);
        char buffer[16384];
        ULONG got = 0;
        // A read of zero bytes marks the end. A body of 40000 bytes arrives as 16384, 16384 and
        // 7232, and the fourth read ends the loop.
        while (SUCCEEDED(content->lpVtbl->Read(content, buffer, sizeof buffer, &got)) && got > 0)
            response->answer.body.append(buffer, got);
    }
    *out = response;
    return S_OK;
}

} // namespace fake_webview2
