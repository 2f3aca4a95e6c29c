// The canvas's node metrics, shared by the view that draws the boxes and the
// model that places new ones and keeps them in sight.
#pragma once

#include "mirvane/widgets/nodegraph/tipos.hpp"

namespace sorvek::app_mirvane::vista::detail {

mirvane::widgets::nodegraph::NodegraphMetrics medidas();

}  // namespace sorvek::app_mirvane::vista::detail
