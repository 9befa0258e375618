#include "ui/frame_loop.h"

#include <chrono>
#include <cstdint>
#include <thread>

#include <imgui.h>

#include "app/lifecycle.h"
#include "platform/local_time.h"
#include "ui/frame.h"

namespace {

// Where the display gives no vsync (a virtual display, a driver setting),
// frames are spaced at least this far apart, about 60 a second.
constexpr auto kMinFrameInterval = std::chrono::microseconds(16667);


}  // namespace

void runFrames(const FrameLoopCalls& calls) {
  auto nextFrame = std::chrono::steady_clock::now();
  while (calls.takeEvents()) {
    calls.beginFrame();
    ImGui::NewFrame();
    drawFrame();
    ImGui::Render();
    calls.presentFrame();
    runFrameTasks(unixNow());

    // Vsync already spaces the frames; this only bites without it.
    nextFrame += kMinFrameInterval;
    const auto now = std::chrono::steady_clock::now();
    if (nextFrame > now) {
      std::this_thread::sleep_until(nextFrame);
    } else if (now - nextFrame > kMinFrameInterval) {
      nextFrame = now;  // a slow frame: do not race to catch up
    }
  }
}
