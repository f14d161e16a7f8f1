// Which renderer WebKit gets on which machine.

#include "platform/gtk/renderer_choice.hpp"

#include <gtest/gtest.h>

namespace platform::gtk {
namespace {

// One machine description with the renderer expected for it; name labels a failing row.
struct Row {
    const char* name;
    MachineGraphics machine;
    Renderer expected;
};

// With no render node, or with only a virtio_gpu node, the DMA-BUF renderer is switched off. A
// real driver, or an unreadable one, leaves the choice to WebKit, even beside vgem. Software GL
// set to "1" forces it off. Any DMA-BUF or compositing variable the user set leaves the choice to
// WebKit.
TEST(RendererChoice, SoftwareMachinesGetThePlainRendererAndGpusKeepTheDefault) {
    using enum Renderer;
    const Row rows[] = {
        {"no render node (Xvfb, containers)", {}, dmabuf_off},
        {"a real GPU", {.render_node_drivers = {"i915"}}, leave_to_webkit},
        {"a GPU whose driver cannot be read", {.render_node_drivers = {""}}, leave_to_webkit},
        {"a virtual machine's adapter", {.render_node_drivers = {"virtio_gpu"}}, dmabuf_off},
        {"a software stand-in beside a real GPU",
         {.render_node_drivers = {"vgem", "amdgpu"}},
         leave_to_webkit},
        {"software GL forced on a GPU machine",
         {.software_gl_variable = "1", .render_node_drivers = {"amdgpu"}},
         dmabuf_off},
        {"software GL switched off",
         {.software_gl_variable = "0", .render_node_drivers = {"i915"}},
         leave_to_webkit},
        {"the user asked for DMA-BUF on a software machine",
         {.dmabuf_variable = "0"},
         leave_to_webkit},
        {"the user turned DMA-BUF off on a GPU",
         {.dmabuf_variable = "1", .render_node_drivers = {"i915"}},
         leave_to_webkit},
        {"the user chose no compositing", {.compositing_variable = "1"}, leave_to_webkit},
    };
    // Every row runs even after a failure, because EXPECT_EQ does not stop the loop.
    for (const auto& row : rows) {
        EXPECT_EQ(choose_renderer(row.machine), row.expected) << row.name;
    }
}

} // namespace
} // namespace platform::gtk
