// The runtime's motion, over-layer and accessibility seams in a real window
// under an X server of the test's own.
#include <gtest/gtest.h>

#include <chrono>

#include "mirvane/runtime/runtime.hpp"
#include "mirvane/runtime/sdl_loop.hpp"
#include "mirvane/runtime/tests/xvfb_loop_p.hpp"

namespace {

using namespace mirvane::runtime;
namespace fl = platform::flexlayout;
namespace pa = platform::accessibility;

// A small application whose model is a sum of messages, with its parity choosing the view. A
// dispatched 1 turns the popup on, while the button's click adds 10 and so leaves the parity as it
// was.
struct Steps {
  using Msg = int;
  using Model = int;
  static std::string window_title() { return "mirvane capas test"; }
  static std::pair<double, double> window_size() { return {160.0, 100.0}; }
  static Model init(const Handle<Msg>&) { return 0; }
  // A ripple button; with an odd model also a popup in the over layer.
  static View<Msg> view(const Model& m) {
    fl::Style root;
    root.size = {fl::Length::percent(100), fl::Length::percent(100)};
    fl::Style button;
    // At the window's top left, the button covers x 0 to 80 and y 0 to 40. The tests press at (10,
    // 10) to hit it and at (120, 90) to miss it.
    button.size = {fl::Length::px(80), fl::Length::px(40)};
    std::vector<View<Msg>> hijos;
    hijos.push_back(View<Msg>()
                        .style(button)
                        .background({0.2f, 0.2f, 0.2f, 1.0f})
                        .role(mirvane::view::Role::Button)
                        .aria_label("pulsar")
                        .on_click(10)
                        .ripple({{1, 1, 1, 0.5f}, 7, std::chrono::milliseconds(300)}));
    if (m % 2 == 1) {
      fl::Style pop;
      // Absolute placement puts the popup at x 40 to 70 and y 50 to 70, below the button and
      // without moving it.
      pop.position = fl::Position::Absolute;
      pop.inset.left = fl::Length::px(40);
      pop.inset.top = fl::Length::px(50);
      pop.size = {fl::Length::px(30), fl::Length::px(20)};
      hijos.push_back(View<Msg>().style(pop).background({1, 0, 0, 1}).over_layer(true));
    }
    return View<Msg>().style(root).background({0, 0, 1, 1}).children(std::move(hijos));
  }
  static Model update(Model m, Msg msg, const Handle<Msg>&) { return m + msg; }
  static std::optional<Msg> on_key(const Model&, const mirvane::input::KeyEvent&) {
    return std::nullopt;
  }
};

// The X server and its loop are shared by the whole process, while the queue, the recording
// adapter and the runtime are made anew for each test. Events are handed straight to the runtime,
// and wake() makes it work through what was posted to the queue.
class StepsXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& x = runtime_test::XvfbLoop::of_process();
    ASSERT_TRUE(x) << x.error();
    loop_ = &(*x)->loop();
    queue_ = std::make_shared<ProxyQueue<int>>(loop_->waker());
    recorder_ = std::make_shared<pa::RecordingAdapter>();
    Seams<Steps> g;
    // The factory hands out the recorder that the fixture also keeps, so a test can play the
    // accessibility client and read what the runtime published.
    g.adapter_factory = [a = recorder_](const std::string&) { return a; };
    rt_ = std::make_unique<Runtime<Steps>>(Handle<int>::proxy(queue_), std::move(g));
    rt_->resumed(*loop_);
    ASSERT_TRUE(rt_->state);
  }
  // The runtime goes before its queue is closed. A handle that outlives the test then posts into a
  // closed queue, which drops the event.
  void TearDown() override {
    rt_.reset();
    queue_->close();
  }
  void redraw() {
    rt_->window_event(*loop_, rt_->state->gfx.window->id(), windowing::ev::RedrawRequested{});
  }

  windowing::SdlLoop* loop_ = nullptr;
  std::shared_ptr<ProxyQueue<int>> queue_;
  std::shared_ptr<pa::RecordingAdapter> recorder_;
  std::unique_ptr<Runtime<Steps>> rt_;
};

TEST_F(StepsXvfb, PressStartsARippleAndFramesFollowIt) {
  auto& st = *rt_->state;
  EXPECT_FALSE(steps::start_ripple(st, 10, 10, std::chrono::steady_clock::now()));  // no frame
  redraw();
  EXPECT_FALSE(st.frame.last->rippling);
  // There is a frame now, but the point lies outside the 80 by 40 button, so no ripple node is
  // hit.
  EXPECT_FALSE(steps::start_ripple(st, 120, 90, std::chrono::steady_clock::now()));
  ASSERT_TRUE(steps::start_ripple(st, 10, 10, std::chrono::steady_clock::now()));
  ASSERT_EQ(st.motion.ripples.splashes.size(), 1u);
  // The splash carries the key 7 given to ripple() in the view, which ties it to its node across
  // frames.
  EXPECT_EQ(st.motion.ripples.splashes[0].key, 7u);
  redraw();
  EXPECT_TRUE(st.frame.last->rippling);
}

// The same through the window's own press, as a person clicks.
TEST_F(StepsXvfb, ALeftPressOnARippleNodeSplashes) {
  // A frame has to exist first: without one there is nothing for the press to hit, as the previous
  // test shows with its first call.
  redraw();
  const auto id = rt_->state->gfx.window->id();
  namespace ev = windowing::ev;
  // A button event carries no coordinates, so the press lands wherever the last move left the
  // pointer.
  rt_->window_event(*loop_, id, ev::CursorMoved{10.0, 10.0});
  rt_->window_event(*loop_, id, ev::MouseInput{windowing::MouseButton::Left, true});
  ASSERT_EQ(rt_->state->motion.ripples.splashes.size(), 1u);
  EXPECT_EQ(rt_->state->motion.ripples.splashes[0].key, 7u);
  rt_->window_event(*loop_, id, ev::MouseInput{windowing::MouseButton::Left, false});
  redraw();
  EXPECT_TRUE(rt_->state->frame.last->rippling);
}

TEST_F(StepsXvfb, OverLayerIsCompositedAsAGpuPass) {
  auto& st = *rt_->state;
  redraw();
  // With model 0 there is no popup, so this frame needs neither a GPU pass nor a scratch texture.
  // It is the baseline for the odd model below.
  EXPECT_FALSE(st.frame.last->gpu_passes);
  EXPECT_FALSE(st.frame.over.over_scratch);
  rt_->dispatch_model(1);
  redraw();
  EXPECT_TRUE(st.frame.last->gpu_passes);
  ASSERT_TRUE(st.frame.over.over_scratch);
  EXPECT_TRUE(st.frame.over.over_fingerprint);
}

TEST_F(StepsXvfb, TreeOnlyWhileAClientIsActiveAndActionsDispatch) {
  redraw();
  EXPECT_TRUE(recorder_->updates().empty());  // nothing built while inactive
  recorder_->activate();                      // posts "tree requested"
  // Activation only posts a request. The tree is built when the runtime handles it here.
  rt_->wake(*loop_);
  const auto u = recorder_->last();
  ASSERT_TRUE(u);
  ASSERT_FALSE(u->nodes.empty());
  // The first node of the tree is labelled with the window's title.
  EXPECT_EQ(u->nodes[0].second.label, "mirvane capas test");
  bool button = false;
  for (const auto& [id, n] : u->nodes) {
    if (n.role != pa::Role::Button) continue;
    button = true;
    EXPECT_EQ(n.label, "pulsar");
    EXPECT_TRUE(n.supports(pa::Action::Click));
    // The action is queued in the same way and takes effect at the next wake, where the button's
    // message 10 brings the model from 0 to 10.
    recorder_->request_action({id, pa::Action::Click, std::nullopt});
  }
  ASSERT_TRUE(button);
  rt_->wake(*loop_);
  EXPECT_EQ(*rt_->state->model, 10);
}

// The window's adapter comes from the factory once the window exists; it
// learns where the window lies on screen and follows its moves.
TEST_F(StepsXvfb, TheWindowsAdapterIsMadeWithTheWindowAndFollowsItsMoves) {
  // A minimal adapter that notes whether an activation handler was connected and which origins it
  // was told. It reports itself inactive and never calls the function that would build a tree.
  struct Slot final : pa::Adapter {
    void connect(pa::Handlers m) override { connected = static_cast<bool>(m.activation); }
    bool update_if_active(const std::function<pa::TreeUpdate()>&) override { return false; }
    void window_origin(double x, double y) override { origenes.emplace_back(x, y); }
    bool connected = false;
    std::vector<std::pair<double, double>> origenes;
  };
  auto done = std::make_shared<Slot>();
  std::vector<std::string> titles;
  Seams<Steps> g;
  g.adapter_factory = [&](const std::string& t) {
    titles.push_back(t);
    return done;
  };
  // SetUp has already made a runtime with the recorder. It is destroyed before its replacement is
  // built on the same queue, this time with the factory that notes titles.
  rt_.reset();
  rt_ = std::make_unique<Runtime<Steps>>(Handle<int>::proxy(queue_), std::move(g));
  EXPECT_TRUE(titles.empty());  // nothing before the window
  rt_->resumed(*loop_);
  ASSERT_TRUE(rt_->state);
  EXPECT_EQ(titles, std::vector<std::string>{"mirvane capas test"});
  EXPECT_TRUE(done->connected);
  const auto p = rt_->state->gfx.window->position();
  ASSERT_TRUE(p);
  // Exactly one origin is reported while the window is being made, and it equals the window's
  // position. The factor 1.0 turns the coordinates into doubles to match the recorded pairs.
  ASSERT_EQ(done->origenes.size(), 1u);
  EXPECT_EQ(done->origenes[0], std::make_pair(1.0 * p->first, 1.0 * p->second));
  // The move is fed in by hand and the real window stays put, so (30, 40) can only have come from
  // the event.
  rt_->window_event(*loop_, rt_->state->gfx.window->id(), windowing::ev::Moved{30, 40});
  EXPECT_EQ(done->origenes.back(), std::make_pair(30.0, 40.0));
}

}  // namespace
