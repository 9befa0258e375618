// The main window on Windows: a Win32 window whose client area Dear ImGui
// draws every frame on a Direct3D 11 swap chain (hardware device first, then
// the WARP software rasteriser), the window procedure, the frame loop and
// the tear-down. Implements ui/window.h. UI thread only.

#include "platform/win32/windows_api.h"

#include <d3d11.h>

#include <cstdint>

#include <imgui.h>
#include <imgui_impl_dx11.h>
#include <imgui_impl_win32.h>

#include "app/lifecycle.h"
#include "common/log.h"
#include "ui/frame_loop.h"
#include "ui/key_taps.h"
#include "ui/style.h"
#include "ui/window.h"

extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

constexpr const wchar_t* kClassName = L"TarnwickWindow";
constexpr const wchar_t* kWindowTitle = L"Tarnwick";
// The outer size of the window at start.
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 820;

// Window and device state, alive from start-up to tear-down.
HINSTANCE g_instance = nullptr;
HWND g_hwnd = nullptr;
KeyTaps g_keyTaps;
ID3D11Device* g_device = nullptr;
ID3D11DeviceContext* g_context = nullptr;
IDXGISwapChain* g_swapChain = nullptr;
ID3D11RenderTargetView* g_renderTarget = nullptr;
// Client size from the last WM_SIZE; 0 when no resize is pending.
UINT g_resizeWidth = 0;
UINT g_resizeHeight = 0;

template <typename T>
void releaseCom(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

void cleanupDeviceD3D() {
  releaseCom(g_renderTarget);
  releaseCom(g_swapChain);
  releaseCom(g_context);
  releaseCom(g_device);
}

// HRESULTs are logged as signed numbers: failures (top bit set) are negative.
int64_t resultCode(HRESULT result) { return static_cast<int64_t>(static_cast<int32_t>(result)); }

HRESULT createDevice(D3D_DRIVER_TYPE driverType) {
  DXGI_SWAP_CHAIN_DESC desc{};
  desc.BufferDesc.Width = 0;  // the client area's size
  desc.BufferDesc.Height = 0;
  desc.BufferDesc.RefreshRate.Numerator = 60;
  desc.BufferDesc.RefreshRate.Denominator = 1;
  desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
  desc.SampleDesc.Count = 1;
  desc.SampleDesc.Quality = 0;
  desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
  desc.BufferCount = 2;
  desc.OutputWindow = g_hwnd;
  desc.Windowed = TRUE;
  desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
  desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
  D3D_FEATURE_LEVEL level{};
  return D3D11CreateDeviceAndSwapChain(nullptr, driverType, nullptr, 0, levels, ARRAYSIZE(levels),
                                       D3D11_SDK_VERSION, &desc, &g_swapChain, &g_device, &level, &g_context);
}

// The render target view of back buffer 0; false when the buffer cannot be
// had. A failed view creation is left to show as a blank frame.
bool createRenderTarget() {
  ID3D11Texture2D* backBuffer = nullptr;
  if (FAILED(g_swapChain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&backBuffer))) ||
      !backBuffer) {
    return false;
  }
  g_device->CreateRenderTargetView(backBuffer, nullptr, &g_renderTarget);
  backBuffer->Release();
  return true;
}

void destroyWindowAndClass() {
  if (g_hwnd) DestroyWindow(g_hwnd);
  g_hwnd = nullptr;
  UnregisterClassW(kClassName, g_instance);
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Keys and characters reach the library through KeyTaps, so that a tap
  // between two frames is seen, and several in their order. What waits is
  // handed to the library alone later (takeEvents).
  const bool press = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  const bool release = message == WM_KEYUP || message == WM_SYSKEYUP;
  if (press || release || message == WM_CHAR) {
    const KeyEvent event{static_cast<intptr_t>(wParam), press, release, message == WM_CHAR,
                         static_cast<intptr_t>(message), static_cast<intptr_t>(lParam), 0};
    if (!g_keyTaps.takeNow(event)) return 0;
  }
  if (ImGui::GetCurrentContext() && ImGui_ImplWin32_WndProcHandler(hwnd, message, wParam, lParam)) return 1;
  switch (message) {
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) {
        // Resized by the frame loop, between frames.
        g_resizeWidth = LOWORD(lParam);
        g_resizeHeight = HIWORD(lParam);
      }
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_KEYMENU) return 0;  // Alt alone opens no window menu
      break;
    case WM_CLOSE:
      // The data is closed and an unlocked vault locked while the window is
      // still there, drawing what is done (takeEvents).
      requestClose();
      return 0;
    case WM_DESTROY:
      if (hwnd == g_hwnd) g_hwnd = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool setUpLibrary() {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  applySettings(io);
  applyStyle(ImGui::GetStyle());
  loadInterfaceFont(io);
  if (!ImGui_ImplWin32_Init(g_hwnd)) {
    ImGui::DestroyContext();
    return false;
  }
  if (!ImGui_ImplDX11_Init(g_device, g_context)) {
    ImGui_ImplWin32_Shutdown();
    ImGui::DestroyContext();
    return false;
  }
  return true;
}

// Takes every waiting message; false once WM_QUIT was among them.
bool pumpMessages() {
  bool quit = false;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
    if (message.message == WM_QUIT) quit = true;
  }
  return !quit;
}

void resizeIfAsked() {
  if (g_resizeWidth == 0 || g_resizeHeight == 0) return;
  releaseCom(g_renderTarget);
  g_swapChain->ResizeBuffers(0, g_resizeWidth, g_resizeHeight, DXGI_FORMAT_UNKNOWN, 0);
  g_resizeWidth = 0;
  g_resizeHeight = 0;
  createRenderTarget();
}

// The loop's calls (ui/frame_loop.h).
bool takeEvents() {
  for (const KeyEvent& event : g_keyTaps.startFrame()) {
    if (g_hwnd && ImGui::GetCurrentContext()) {
      ImGui_ImplWin32_WndProcHandler(g_hwnd, static_cast<UINT>(event.first), static_cast<WPARAM>(event.key),
                                     static_cast<LPARAM>(event.second));
    }
  }
  if (!pumpMessages()) return false;
  if (closeRequested() && handleCloseRequest()) {
    if (g_hwnd) DestroyWindow(g_hwnd);
    return false;
  }
  resizeIfAsked();
  return true;
}

void beginFrame() {
  ImGui_ImplDX11_NewFrame();
  ImGui_ImplWin32_NewFrame();
}

void presentFrame() {
  const float clear[4] = {kClearColour.x, kClearColour.y, kClearColour.z, kClearColour.w};
  g_context->OMSetRenderTargets(1, &g_renderTarget, nullptr);
  if (g_renderTarget) g_context->ClearRenderTargetView(g_renderTarget, clear);
  ImGui_ImplDX11_RenderDrawData(ImGui::GetDrawData());
  g_swapChain->Present(1, 0);  // waits for the vertical blank
}

}  // namespace

bool openMainWindow() {
  g_instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_OWNDC;
  windowClass.lpfnWndProc = WndProc;
  windowClass.hInstance = g_instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kClassName;
  RegisterClassExW(&windowClass);
  g_hwnd = CreateWindowExW(0, kClassName, kWindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                           kWindowWidth, kWindowHeight, nullptr, nullptr, g_instance, nullptr);
  if (!g_hwnd) {
    logLine("CreateWindow failed");
    return false;
  }
  logLine("window created");

  HRESULT result = createDevice(D3D_DRIVER_TYPE_HARDWARE);
  logLine("d3d hardware hr=", resultCode(result), /*withValue=*/true);
  if (result != S_OK) {
    cleanupDeviceD3D();
    result = createDevice(D3D_DRIVER_TYPE_WARP);
    logLine("d3d warp hr=", resultCode(result), /*withValue=*/true);
  }
  if (result != S_OK || !createRenderTarget()) {
    logLine("D3D device failed");
    cleanupDeviceD3D();
    destroyWindowAndClass();
    return false;
  }
  logLine("D3D ready");
  ShowWindow(g_hwnd, SW_SHOWDEFAULT);
  UpdateWindow(g_hwnd);
  if (!setUpLibrary()) {
    logLine("D3D device failed");
    cleanupDeviceD3D();
    destroyWindowAndClass();
    return false;
  }
  return true;
}

void runFrameLoop() { runFrames({takeEvents, beginFrame, presentFrame}); }

void closeMainWindow() {
  ImGui_ImplDX11_Shutdown();
  ImGui_ImplWin32_Shutdown();
  ImGui::DestroyContext();
  cleanupDeviceD3D();
  destroyWindowAndClass();
}
