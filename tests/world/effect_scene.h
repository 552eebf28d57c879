// A small scene for the world effects' tests: a scene application whose viewer stands in an empty
// room, a module with named materials and a run of solid masks, stepped one tick at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "display/mask.h"
#include "display/material.h"
#include "scene/module.h"
#include "scene/node_room.h"
#include "engine/application.h"

// A window surface of a chosen depth that draws nothing.
class DepthOnlySurface : public vrWindowSurface {
public:
    explicit DepthOnlySurface(int bytes) : bytes_(bytes) {}
    int width() const override { return 320; }
    int height() const override { return 200; }
    int depth() const override { return bytes_; }
    void clear(int) override {}
    void present() override {}
    void hline(int, int, int, int) override {}
    void vline(int, int, int, int) override {}

private:
    int bytes_;
};

class EffectScene {
public:
    explicit EffectScene(int masks = 0, std::vector<std::string> materialNames = {"msmoke", "mvapor", "flash"}) {
        auto module = std::make_unique<vrModule>();
        module->materialCount = int32_t(materialNames.size());
        module->materials.reset(new ibMaterial[materialNames.size()]);
        for (size_t i = 0; i < materialNames.size(); ++i)
            materialNames[i].copy(module->materials[i].name, sizeof module->materials[i].name - 1);
        pixels.resize(size_t(masks));
        for (int i = 0; i < masks; ++i) {
            // Mask i is (i + 1) pixels wide, 2 high, of colour 9.
            auto mask = std::make_unique<ibMask>("run");
            const int w = i % 16 + 1;
            for (int r = 0; r < 2; ++r) {
                pixels[size_t(i)].push_back(uint8_t(w));
                pixels[size_t(i)].insert(pixels[size_t(i)].end(), size_t(w), 9);
            }
            mask->width = w;
            mask->height = 2;
            mask->dataSize = int32_t(pixels[size_t(i)].size());
            mask->set_data(pixels[size_t(i)].data(), 1);
            module->masks.push_back(std::move(mask));
        }
        module->viewers.push_back(std::make_unique<vrViewer>());
        module->viewers[0]->room = &room;
        scene.module = module.get();
        owned = std::move(module);
        scene.viewer = scene.module->viewers[0].get();
        scene.frameLength = 0.0625;  // exact in binary: frame arithmetic without rounding
    }
    ~EffectScene() {
        scene.tasks.clear();
        scene.viewer = nullptr;
        scene.module = nullptr;
    }

    void set_depth(int bytesPerPixel) { scene.surface = std::make_unique<DepthOnlySurface>(bytesPerPixel); }

    // One tick of the scene's tasks, the clock moving by the frame length.
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            scene.tasks.run();
            scene.absoluteTime += scene.frameLength;
        }
    }
    int children() const {
        int n = 0;
        for (vrNode* c = room.getList(0); c; c = c->nextNode()) ++n;
        return n;
    }

    std::vector<std::vector<uint8_t>> pixels;
    std::unique_ptr<vrModule> owned;
    vrNodeRoom room{"room"};
    vrApplication scene;
};
