// A plain channel: a further view of a scene (cab view, TV monitor) through a sub-window.
#pragma once

#include <memory>
#include <vector>

#include "display/view_environment.h"
#include "engine/channel.h"

struct itRect;
struct ibImage;
class roomView;

class vrViewChannel : public vrChannel {
 public:
  // A window of `parent` at rect (all zero: the whole parent) showing the viewer's scene with the
  // environment.
  vrViewChannel(vrWindow* parent, const itRect& rect, vrViewer* viewer, vrEnvironment* environment);
  ~vrViewChannel() override;

  // Shows another channel's module, which unloading leaves alone.
  void setSharedModule(vrModule* shared);
  void findSceneRoots();
  void unloadModule();

  void setMode(int width, int height, int bytesPerPixel, uint32_t modeFlags) override;
  void setRect(const itRect& rect) override;
  void renderFrame() override;
  void render_world() override;
  void render_background() override;
  void render_foreground() override;

  std::unique_ptr<roomView> roomContext;

 private:
  void make_context();
  ViewerView viewer_view() const;

  std::vector<ibImage*> backgroundPictures_;  // the module's background pictures, as drawn
};
