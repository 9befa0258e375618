#include "ui/window.h"

#include <cstdio>
#include <string>

#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <GLFW/glfw3.h>

#include "app/lifecycle.h"
#include "common/log.h"
#include "platform/software_rendering.h"
#include "platform/termination.h"
#include "ui/frame_loop.h"
#include "ui/key_taps.h"
#include "ui/style.h"

namespace {

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 820;
constexpr const char* kWindowTitle = "Tarnwick";
// The renderer's shader dialect for an OpenGL 3.0 context.
constexpr const char* kGlslVersion = "#version 130";

GLFWwindow* g_window = nullptr;
KeyTaps g_keyTaps;
int g_glfwError = 0;
std::string g_glfwErrorText;

void recordGlfwError(int code, const char* description) {
  g_glfwError = code;
  g_glfwErrorText = description ? description : "";
}

// Failures that concern the OpenGL context rather than the window system.
bool isContextError(int code) {
  return code == GLFW_VERSION_UNAVAILABLE || code == GLFW_API_UNAVAILABLE || code == GLFW_FORMAT_UNAVAILABLE ||
         code == GLFW_NO_WINDOW_CONTEXT;
}

// One try at the window with its OpenGL 3.0 context, hidden until the
// device is ready. 0 on success, else the window system's error code.
int createWindowWithContext() {
  g_glfwError = 0;
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  g_window = glfwCreateWindow(kWindowWidth, kWindowHeight, kWindowTitle, nullptr, nullptr);
  if (g_window) return 0;
  return g_glfwError != 0 ? g_glfwError : GLFW_PLATFORM_ERROR;
}

void reportFailure(const char* what) {
  std::fprintf(stderr, "tarnwick: %s: %s\n", what,
               g_glfwErrorText.empty() ? "no further detail" : g_glfwErrorText.c_str());
}

void destroyWindow() {
  if (g_window) glfwDestroyWindow(g_window);
  g_window = nullptr;
  glfwTerminate();
}

// Keys and characters reach the library through KeyTaps, so that a tap
// between two frames is seen, and several in their order.
void handOn(const KeyEvent& event) {
  if (event.character) {
    ImGui_ImplGlfw_CharCallback(g_window, static_cast<unsigned int>(event.first));
  } else {
    ImGui_ImplGlfw_KeyCallback(g_window, static_cast<int>(event.key), static_cast<int>(event.first),
                               static_cast<int>(event.second), static_cast<int>(event.third));
  }
}

void onKey(GLFWwindow*, int key, int scancode, int action, int mods) {
  const KeyEvent event{key, action == GLFW_PRESS, action == GLFW_RELEASE, false, scancode, action, mods};
  if (g_keyTaps.takeNow(event)) handOn(event);
}

void onCharacter(GLFWwindow*, unsigned int codepoint) {
  const KeyEvent event{0, false, false, true, static_cast<intptr_t>(codepoint), 0, 0};
  if (g_keyTaps.takeNow(event)) handOn(event);
}

bool setUpLibrary() {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  applySettings(io);
  applyStyle(ImGui::GetStyle());
  loadInterfaceFont(io);
  if (!ImGui_ImplGlfw_InitForOpenGL(g_window, /*install_callbacks=*/true)) {
    ImGui::DestroyContext();
    return false;
  }
  // In place of the library's own, which they call.
  glfwSetKeyCallback(g_window, onKey);
  glfwSetCharCallback(g_window, onCharacter);
  if (!ImGui_ImplOpenGL3_Init(kGlslVersion)) {
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    return false;
  }
  return true;
}

// The loop's calls (ui/frame_loop.h).
bool takeEvents() {
  for (const KeyEvent& event : g_keyTaps.startFrame()) handOn(event);
  glfwPollEvents();
  if (glfwWindowShouldClose(g_window) || terminationSignal() != 0) {
    // Ours to answer: the window stays while the close handler works, and
    // after a failed lock.
    glfwSetWindowShouldClose(g_window, GLFW_FALSE);
    requestClose();
  }
  if (!closeRequested() || !handleCloseRequest()) return true;
  glfwHideWindow(g_window);  // gone at once; the exit steps still run
  return false;
}

void beginFrame() {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
}

void presentFrame() {
  int width = 0;
  int height = 0;
  glfwGetFramebufferSize(g_window, &width, &height);
  glViewport(0, 0, width, height);
  glClearColor(kClearColour.x, kClearColour.y, kClearColour.z, kClearColour.w);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(g_window);
}

}  // namespace

bool openMainWindow() {
  glfwSetErrorCallback(recordGlfwError);
  int result = glfwInit() ? createWindowWithContext() : (g_glfwError != 0 ? g_glfwError : GLFW_PLATFORM_ERROR);
  if (result != 0 && !isContextError(result)) {
    logLine("CreateWindow failed");
    reportFailure("cannot open a window");
    destroyWindow();
    return false;
  }
  logLine("window created");
  logLine("d3d hardware hr=", result, /*withValue=*/true);
  if (result != 0) {
    // No usable OpenGL 3 context from the driver: try the software
    // rasteriser on a fresh connection to the display.
    destroyWindow();
    preferSoftwareRendering();
    result = glfwInit() ? createWindowWithContext() : (g_glfwError != 0 ? g_glfwError : GLFW_PLATFORM_ERROR);
    logLine("d3d warp hr=", result, /*withValue=*/true);
  }
  if (result != 0) {
    logLine("D3D device failed");
    reportFailure("no OpenGL 3 context");
    destroyWindow();
    return false;
  }
  glfwMakeContextCurrent(g_window);
  glfwSwapInterval(1);  // vsync
  logLine("D3D ready");
  glfwShowWindow(g_window);
  if (!setUpLibrary()) {
    logLine("D3D device failed");
    g_glfwErrorText = "the OpenGL 3 renderer could not start";
    reportFailure("no OpenGL 3 context");
    destroyWindow();
    return false;
  }
  return true;
}

void runFrameLoop() { runFrames({takeEvents, beginFrame, presentFrame}); }

void closeMainWindow() {
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  destroyWindow();
}
