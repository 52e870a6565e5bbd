// The Windows build's GPU renderer: the Direct3D 11 renderer, offered to the window host
// with the abilities it looks for.
#include "vexo/internal/gpu/d3d11/renderer.h"
#include "vexo/ui/window_host.h"

namespace vexo::ui::detail {

namespace {

class d3dRenderer final : public gpuRenderer,
                          public displayWaiter,
                          public softwareDevice,
                          public postTaker,
                          public frameInformer,
                          public namedRenderer {
 public:
  explicit d3dRenderer(std::shared_ptr<gpu::d3d11::Renderer> r) : r_(std::move(r)) {}
  ~d3dRenderer() override { r_->Release(); }

  void Release() override { r_->Release(); }
  base::Result<> Render(const scene::Scene& s) override { return r_->Render(s); }
  bool Ready(std::function<void()> wake) override { return r_->Ready(std::move(wake)); }
  bool Software() override { return r_->Software(); }
  void SetPost(std::function<void(std::function<void()>)> post) override {
    r_->SetPost(std::move(post));
  }
  std::string FrameInfo() override { return r_->FrameInfo(); }
  std::string Name() override { return r_->Name(); }

 private:
  // Work the renderer posted may outlive this wrapper; it holds the renderer itself.
  std::shared_ptr<gpu::d3d11::Renderer> r_;
};

}  // namespace

base::Result<std::shared_ptr<gpuRenderer>> platformRenderer(const platform::SurfaceNative& n) {
  auto hwnd = uintptr_t(n.HWND);
  auto r = n.Composed ? gpu::d3d11::Renderer::NewComposed(hwnd) : gpu::d3d11::Renderer::New(hwnd);
  if (!r) return base::Fail(r.error());
  return std::shared_ptr<gpuRenderer>(std::make_shared<d3dRenderer>(std::move(*r)));
}

}  // namespace vexo::ui::detail
