// A Dear ImGui context with no window and no renderer: the font atlas is
// built in memory and each frame's draw lists are read back directly, so
// painting code can be checked vertex by vertex.
#pragma once

#include <imgui.h>

namespace quilm::test {

struct HeadlessGui {
    ImGuiContext* ctx = nullptr;

    explicit HeadlessGui(float width = 1280, float height = 720) {
        IMGUI_CHECKVERSION();
        ctx = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(width, height);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~HeadlessGui() { ImGui::DestroyContext(ctx); }
    HeadlessGui(const HeadlessGui&) = delete;
    HeadlessGui& operator=(const HeadlessGui&) = delete;

    void new_frame() { ImGui::NewFrame(); }
    void end_frame() { ImGui::Render(); }
};

}  // namespace quilm::test
