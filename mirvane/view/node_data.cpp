/*
 * Compiles the special members of both records here, each memberwise: copying a node clones its
 * Boxed values but only adds a reference to its painters, while moving it leaves those pointers
 * null.
 */
#include "mirvane/view/node_data.hpp"

namespace mirvane::view {

RareData::RareData() = default;
RareData::RareData(const RareData&) = default;
RareData::RareData(RareData&&) noexcept = default;
RareData& RareData::operator=(const RareData&) = default;
RareData& RareData::operator=(RareData&&) noexcept = default;
RareData::~RareData() = default;

NodeData::NodeData() = default;
NodeData::NodeData(const NodeData&) = default;
NodeData::NodeData(NodeData&&) noexcept = default;
NodeData& NodeData::operator=(const NodeData&) = default;
NodeData& NodeData::operator=(NodeData&&) noexcept = default;
NodeData::~NodeData() = default;

}  // namespace mirvane::view
