/*
 * Turns files dropped from another program into something a page can read. add stores each drop's
 * paths under a fresh random token tied to its view and returns the JSON list whose addresses
 * carry that token and each file's index; DELIVER_DROP, run in the page, fetches those addresses
 * and then dispatches drag events or fills a file input. When the page fetches an address, file
 * maps it back to a path only for the same view and the front end's origin, and forget removes
 * every drop of a view.
 */
#include "shell/host/drops.hpp"


#include <nlohmann/json.hpp>

#include "shell/base/text.hpp"
#include "shell/core/bridge_script.hpp"

namespace tessel::host {

// Placeholder files stand in while dragging: a page's dragover usually looks at the types, and a
// browser shows no content before the drop either.
const char* const DELIVER_DROP = R"js(
const files = JSON.parse(list);
const at = document.elementFromPoint(x, y) || document.body;
const make = (blobs) => {
  const transfer = new DataTransfer();
  blobs.forEach((f) => transfer.items.add(f));
  return transfer;
};
if (type !== 'drop') {
  const transfer = make(files.map((f) => new File([], f.name)));
  at.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, dataTransfer: transfer }));
  return;
}
const blobs = await Promise.all(files.map(async (f) => {
  const response = await fetch(f.url);
  if (!response.ok) throw new Error(await response.text());
  const blob = await response.blob();
  return new File([blob], f.name, { type: blob.type, lastModified: f.modified });
}));
const transfer = make(blobs);
if (at instanceof HTMLInputElement && at.type === 'file' && !at.disabled) {
  at.files = at.multiple ? transfer.files : make(blobs.slice(0, 1)).files;
  at.dispatchEvent(new Event('input', { bubbles: true }));
  at.dispatchEvent(new Event('change', { bubbles: true }));
  return;
}
const init = { bubbles: true, cancelable: true, clientX: x, clientY: y, dataTransfer: transfer };
at.dispatchEvent(new DragEvent('dragover', init));
at.dispatchEvent(new DragEvent('drop', init));
)js";


std::string drop_list(const std::vector<DroppedFile>& files, std::string_view token) {
  auto list = nlohmann::json::array();
  // The index in each address is the file's place in files, the same order add stores the paths
  // in, which file() relies on.
  for (std::size_t i = 0; i < files.size(); ++i)
    list.push_back({{"name", files[i].name},
                    {"url", std::string(BRIDGE_SCHEME) + "://" + DROP_HOST + "/" + std::string(token) + "/" +
                                std::to_string(i)},
                    {"modified", files[i].modified_ms}});
  // A compact dump; the replace handler swaps invalid UTF-8 in a file name for a replacement
  // character instead of throwing.
  return list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string DropRegistry::add(const void* view, const std::vector<DroppedFile>& files) {
  // 128 random bits: the address is the only key to the files.
  std::string token = random_hex(32);
  // Only the paths are kept; names and times go to the page alone, in the list.
  Drop drop{view, {}};
  for (const auto& f : files) drop.paths.push_back(f.path);
  drops_.insert_or_assign(token, std::move(drop));
  return drop_list(files, token);
}

Result<std::string> DropRegistry::file(std::string_view path, const void* view, std::string_view origin,
                                       const FrontEnd& front_end) const {
  constexpr const char* NONE = "no such dropped file";
  // "/<token>/<n>"
  if (!path.starts_with('/')) return fail(NONE);
  path.remove_prefix(1);
  const auto slash = path.find('/');
  if (slash == std::string_view::npos) return fail(NONE);
  auto found = drops_.find(path.substr(0, slash));
  // A token is honoured only for the view it was made for and for a request whose Origin is the
  // front end's.
  if (found == drops_.end() || found->second.view != view || !front_end.is(origin)) return fail(NONE);
  std::size_t index = 0;
  // The index must lie inside the drop: "/<token>/2" for a drop of two files is refused by index
  // >= size.
  if (!parse_number(path.substr(slash + 1), index) || index >= found->second.paths.size()) return fail(NONE);
  return found->second.paths[index];
}

void DropRegistry::forget(const void* view) {
  // Every drop of that view goes, whatever its token.
  std::erase_if(drops_, [view](const auto& d) { return d.second.view == view; });
}

}  // namespace tessel::host
