// The demo game for the Windows build: the same window as on Linux in Win32 (the game's title
// and version, a ball to catch for a few seconds, a "Quitter" button), its texts read as
// UTF-8 and shown as UTF-16 (a no-break space before "!": the narrow one is missing from
// older systems' default font).
// windows.h before the other Windows headers, which need its types.
// clang-format off
#include <windows.h>
// clang-format on
#include "bouncing_ball.h"
#include "game_texts.h"

#include <filesystem>
#include <string>

namespace {

using brambledock::demo_game::Ball;

// Control and timer identifiers are separate sets, so both can be 1.
constexpr int quit_button_id = 1;
constexpr UINT_PTR frame_timer_id = 1;
constexpr int frame_ms = 16;
constexpr int margin = 16;
constexpr int title_height = 40;
constexpr int version_height = 22;
constexpr int footer_height = 40;

struct Game {
    Ball ball;
    std::wstring title;
    std::wstring version;
    HFONT title_font = nullptr;
    HWND quit = nullptr;
};

// Shared by the window procedure and the painting code, which get only a window handle. wWinMain
// fills in the texts and font before it creates the window.
Game game;

std::wstring wide(const std::string& text) {
    // MultiByteToWideChar rejects a length of 0, so empty text is answered here. With an explicit
    // length the size counts no terminating null, and the string has exactly the converted length.
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::wstring score_text() {
    if (game.ball.hits == 0)
        return L"Attrapez la balle\u00a0!";
    return L"Balle attrapée " + std::to_wstring(game.ball.hits) + L" fois";
}

// The play area in the client area's coordinates.
RECT play_area(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    // A client area of 520 x 420 gives left 16, top 78, right 504 and bottom 364, so the ball
    // moves in 488 x 286 pixels.
    return {margin, margin + title_height + version_height, client.right - margin,
            client.bottom - margin - footer_height};
}

void paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    // Every pixel has to be painted here, because WM_ERASEBKGND leaves the old picture in place.
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    // The font found in the device context is kept and selected again before EndPaint.
    HGDIOBJ previous = SelectObject(dc, game.title_font);
    RECT line{0, margin, client.right, margin + title_height};
    DrawTextW(dc, game.title.c_str(), -1, &line, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    line = {0, margin + title_height, client.right, margin + title_height + version_height};
    DrawTextW(dc, game.version.c_str(), -1, &line, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    const RECT area = play_area(window);
    HBRUSH background = CreateSolidBrush(RGB(23, 28, 41));
    FillRect(dc, &area, background);
    DeleteObject(background);
    HBRUSH ball = CreateSolidBrush(RGB(250, 158, 46));
    HGDIOBJ old_brush = SelectObject(dc, ball);
    HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
    // The ball's position is relative to the play area: at (60, 60) its centre is drawn at (76,
    // 138) in the client area.
    const int x = area.left + static_cast<int>(game.ball.x), y = area.top + static_cast<int>(game.ball.y);
    const int r = static_cast<int>(game.ball.radius);
    Ellipse(dc, x - r, y - r, x + r, y + r);
    // The brush has to be out of the device context before it is deleted.
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(ball);
    const std::wstring score = score_text();
    line = {margin, client.bottom - margin - footer_height + 8, client.right / 2, client.bottom - margin};
    DrawTextW(dc, score.c_str(), -1, &line, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, previous);
    EndPaint(window, &ps);
}

void place_quit_button(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    MoveWindow(game.quit, client.right - margin - 100, client.bottom - margin - 30, 100, 30, TRUE);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_CREATE:
        // WM_CREATE arrives while CreateWindowW is still running, so the button exists before
        // WM_SIZE places it and before wWinMain gives it the focus.
        game.quit =
            CreateWindowW(L"BUTTON", L"Quitter", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0,
                          100, 30, window, reinterpret_cast<HMENU>(quit_button_id), nullptr, nullptr);
        SendMessageW(game.quit, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
        SetTimer(window, frame_timer_id, frame_ms, nullptr);
        return 0;
    case WM_SIZE:
        place_quit_button(window);
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_TIMER: {
        const RECT area = play_area(window);
        // The step is a fixed 16 ms, not measured time: each timer message moves the ball 2.88
        // pixels across at the starting speed, however late it comes.
        game.ball.advance(frame_ms / 1000.0, area.right - area.left, area.bottom - area.top);
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        const RECT area = play_area(window);
        // The casts to short keep the sign of the coordinates. Taking off the area's corner
        // reverses the shift made in paint, so a click at (76, 138) is (60, 60) for the ball. The
        // next timer message repaints the score.
        game.ball.click(static_cast<short>(LOWORD(l)) - area.left, static_cast<short>(HIWORD(l)) - area.top);
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(w) == quit_button_id)
            DestroyWindow(window);
        return 0;
    case WM_ERASEBKGND:
        // A nonzero answer tells Windows the background is done, which avoids a flicker before
        // each paint.
        return 1;
    case WM_PAINT:
        paint(window);
        return 0;
    case WM_DESTROY:
        KillTimer(window, frame_timer_id);
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, w, l);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    const auto texts = brambledock::demo_game::game_texts_in(std::filesystem::current_path());
    game.title = wide(texts.title);
    game.version = wide(texts.version);
    // A negative height sets the character height, without the font's internal leading.
    game.title_font =
        CreateFontW(-28, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
    WNDCLASSW type{};
    type.lpfnWndProc = window_procedure;
    type.hInstance = instance;
    type.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    type.lpszClassName = L"BrambleDockDemoGame";
    RegisterClassW(&type);
    HWND window = CreateWindowW(type.lpszClassName, game.title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 540, 460, nullptr, nullptr, instance, nullptr);
    if (!window)
        return 1;
    ShowWindow(window, show);
    SetFocus(game.quit);
    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 on an error; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Handles keyboard navigation such as Tab. A message it has processed must not be
        // dispatched again.
        if (!IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // No paint can follow the loop, so the font is no longer in use.
    DeleteObject(game.title_font);
    return static_cast<int>(message.wParam);
}
