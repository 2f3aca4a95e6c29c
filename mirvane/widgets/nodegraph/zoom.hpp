// Pan and zoom for the node-graph view: a graph point (x, y) is drawn at
// (x × zoom + pan.x, y × zoom + pan.y). Zooms stay within [0.25, 4].
#pragma once

#include <span>

#include "mirvane/widgets/nodegraph/tipos.hpp"

namespace mirvane::widgets::nodegraph {

struct ViewState {
  Vec2f pan;          // pixels
  float zoom = 1.0f;  // pixels per graph unit
  friend bool operator==(const ViewState&, const ViewState&) = default;
};

inline constexpr float ZOOM_MIN = 0.25f;
inline constexpr float ZOOM_MAX = 4.0f;

// zoom × e^(−0.1 × delta), clamped: a positive wheel delta zooms out. A NaN
// delta leaves the zoom as it was.
float zoom_step(float zoom, float delta);

// The view at `new_zoom` (clamped) with the graph point under the centre of
// a w × h viewport kept there. A NaN zoom leaves the view as it was.
ViewState zoom_at_center(ViewState view, float new_zoom, float w, float h);

// The view that frames every node (bodies not counted) in a w × h viewport,
// centred, with a tenth to spare. Nodes at non-finite positions are not
// counted; with none counted, or no viewport, pan (0, 0) at zoom 1.
ViewState fit_to_view(std::span<const NodeSpec> nodes, const NodegraphMetrics& metrics, float w,
                      float h);

}  // namespace mirvane::widgets::nodegraph
