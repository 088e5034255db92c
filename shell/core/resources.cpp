/*
 * Removes a single resource of one view, or takes all of a view's resources at once, leaving it
 * with none.
 */
#include "shell/core/resources.hpp"

namespace tessel {

bool Resources::close(const std::string& view, std::uint32_t id) {
  auto found = by_view_.find(view);
  // False when either the view or the id is unknown.
  return found != by_view_.end() && found->second.by_id_.erase(id) > 0;
}

PageResources Resources::take(const std::string& view) {
  auto found = by_view_.find(view);
  if (found == by_view_.end()) return {};
  PageResources page = std::move(found->second);
  by_view_.erase(found);
  return page;
}

}  // namespace tessel
