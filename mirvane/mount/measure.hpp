// Sizing the leaves of a layout pass: text leaves laid out by the
// typesetter, leaves with an intrinsic size scaled into the space they get.
#pragma once

#include <cstdint>
#include <optional>

#include "mirvane/mount/id_map.hpp"
#include "mirvane/mount/mount.hpp"
#include "mirvane/text/typesetter.hpp"
#include "mirvane/view/types.hpp"
#include "platform/flexlayout/tree.hpp"

namespace mirvane::mount::measure {

using platform::flexlayout::AvailableSpace;
using platform::flexlayout::Size;

// The text laid out at the width the engine gives it: none with `no_wrap`,
// one unit more than a known width, else the available width (0 for
// min-content, none for max-content). Without a width the trailing
// whitespace counts.
Size<float> measure_text_node(text::TypesetterParley& ts, const view::TextMeasure& m,
                              std::optional<float> known_width, AvailableSpace available_width);

// An intrinsic size fitted to the known and available space, keeping its
// aspect ratio.
Size<float> measure_intrinsic(const IntrinsicSize& s, const Size<std::optional<float>>& known,
                              const Size<AvailableSpace>& available);

// The measure callback of one pass: a leaf in the text table is measured
// as text; else, when the pass has an intrinsic-size table, from it; else
// it is (0, 0). The typesetter and the tables are lent for the pass.
class LeafMeasure {
 public:
  LeafMeasure(text::TypesetterParley& ts, const IdMap<view::TextMeasure>& texts,
              const IdMap<IntrinsicSize>* intrinsic)
      : ts_(ts), texts_(texts), intrinsic_(intrinsic) {}
  Size<float> operator()(const Size<std::optional<float>>& known,
                         const Size<AvailableSpace>& available, std::uint64_t id) const;

 private:
  text::TypesetterParley& ts_;
  const IdMap<view::TextMeasure>& texts_;
  const IdMap<IntrinsicSize>* intrinsic_;
};

// The callback for a pass over `mounted`; only the frame's main pass sizes
// leaves from their intrinsic sizes.
template <class Msg>
LeafMeasure leaf_measure(text::TypesetterParley& ts, const Mounted<Msg>& mounted,
                         bool with_intrinsic) {
  return LeafMeasure(ts, mounted.text_measures,
                     with_intrinsic ? &mounted.intrinsic_sizes : nullptr);
}

}  // namespace mirvane::mount::measure
