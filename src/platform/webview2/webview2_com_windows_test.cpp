// Our COM objects answer QueryInterface as a COM client expects: for their own interface and
// IUnknown, with a counted reference, and E_NOINTERFACE (and a null pointer) for any other.
#include "platform/webview2/webview2_com_windows.h"

#include <gtest/gtest.h>

namespace brambledock::platform::webview2 {
namespace {

using Microsoft::WRL::ComPtr;

// What a client may ask `object` for, and what it must be told.
template <class Interface> void expect_interfaces(Interface* object) {
    void* own = nullptr;
    ASSERT_EQ(object->QueryInterface(__uuidof(Interface), &own), S_OK);
    EXPECT_EQ(own, object);
    void* unknown = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(unknown, object);
    // Two references taken above, the creator's one left: nothing more was counted on the way.
    EXPECT_EQ(object->Release(), 2u);
    EXPECT_EQ(object->Release(), 1u);

    // Another WebView2 interface and a system one are refused.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->QueryInterface(__uuidof(ICoreWebView2Settings), &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(object->QueryInterface(IID_IStream, &other), E_NOINTERFACE);
    EXPECT_EQ(object->QueryInterface(__uuidof(Interface), nullptr), E_POINTER);
}

TEST(WebView2ComObjects, EachAnswersForItsOwnInterfaceAndIUnknownOnly) {
    expect_interfaces(environment_options(L"--x").Get());
    expect_interfaces(callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                               ICoreWebView2Environment*>([](HRESULT, ICoreWebView2Environment*) {
                          return S_OK;
                      }).Get());
    expect_interfaces(callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                               ICoreWebView2Controller*>([](HRESULT, ICoreWebView2Controller*) {
                          return S_OK;
                      }).Get());
    expect_interfaces(callback<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                               ICoreWebView2WebResourceRequestedEventArgs*>(
                          [](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*) { return S_OK; })
                          .Get());
    expect_interfaces(
        callback<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                 ICoreWebView2WebMessageReceivedEventArgs*>([](ICoreWebView2*,
                                                               ICoreWebView2WebMessageReceivedEventArgs*) {
            return S_OK;
        }).Get());
    expect_interfaces(
        callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>(
            [](HRESULT, LPCWSTR) { return S_OK; })
            .Get());
    expect_interfaces(
        callback<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>([](HRESULT, LPCWSTR) {
            return S_OK;
        }).Get());
}

// The identifiers read from the SDK's header are the ones it declares for C clients.
TEST(WebView2ComObjects, IdentifiersReadFromTheHeaderMatchItsOwnConstants) {
    EXPECT_EQ(__uuidof(ICoreWebView2), IID_ICoreWebView2);
    EXPECT_EQ(__uuidof(ICoreWebView2Controller2), IID_ICoreWebView2Controller2);
    EXPECT_EQ(__uuidof(ICoreWebView2EnvironmentOptions), IID_ICoreWebView2EnvironmentOptions);
    EXPECT_EQ(__uuidof(ICoreWebView2WebResourceRequestedEventHandler),
              IID_ICoreWebView2WebResourceRequestedEventHandler);
}

TEST(WebView2ComObjects, OptionsHandOutTheirArgumentsAsTheCallersToFree) {
    const auto options = environment_options(L"--disable-features=x");
    LPWSTR text = nullptr;
    ASSERT_EQ(options->get_AdditionalBrowserArguments(&text), S_OK);
    EXPECT_EQ(take_text(text), "--disable-features=x");
    ASSERT_EQ(options->get_Language(&text), S_OK);
    EXPECT_EQ(take_text(text), "");
}

} // namespace
} // namespace brambledock::platform::webview2
