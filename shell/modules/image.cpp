// The image module: images are resources of the page that made them, as RGBA pixels.
#include <system_error>

#include "shell/modules/modules.hpp"
#include "shell/modules/operation.hpp"
#include "shell/modules/path_text.hpp"
#include "shell/os/files.hpp"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// The largest image file from_path reads: far above any icon, and a device or a huge file
// would otherwise hold the loop thread.
constexpr std::uintmax_t MAX_IMAGE_FILE = 64 << 20;

Result<std::vector<std::uint8_t>> read_image_file(const std::string& path) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  if (ec) return fail("cannot read " + path + ": " + ec.message());
  if (!fs::is_regular_file(status)) return fail("cannot read " + path + ": not a file");
  if (fs::file_size(path, ec) > MAX_IMAGE_FILE) return fail("cannot read " + path + ": larger than 64 MiB");
  auto text = read_file(path, MAX_IMAGE_FILE);
  if (!text) return fail("cannot read " + path + ": " + text.error());
  return std::vector<std::uint8_t>(text->begin(), text->end());
}

// The pixels of one page's images in all (128 MiB of RGBA): a small file may decode to 64 MiB,
// and a page could otherwise make them until memory runs out.
constexpr std::uint64_t MAX_PAGE_PIXELS = 32 << 20;

std::uint64_t pixels(const Image& image) {
  return static_cast<std::uint64_t>(image.size.width) * static_cast<std::uint64_t>(image.size.height);
}

InvokeResult keep(const ModuleHost& host, const Invoke& call, Image image) {
  std::uint64_t held = pixels(image);
  for (const auto& other : host.resources.all<const Image>(call.webview_label)) held += pixels(*other);
  if (held > MAX_PAGE_PIXELS)
    return std::unexpected("this page's images would hold more than " + std::to_string(MAX_PAGE_PIXELS) +
                           " pixels in all: close some first");
  return Json(host.resources.add(call.webview_label, std::make_shared<const Image>(std::move(image))));
}

InvokeResult new_image(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(rgba, args.bytes("rgba"));
  TRY_ARG(width, args.count("width"));
  TRY_ARG(height, args.count("height"));
  if (*width == 0 || *height == 0 || *width > (1 << 15) || *height > (1 << 15) || rgba->size() != *width * *height * 4)
    return args.invalid("expected `rgba` to hold width × height × 4 bytes of a non-empty image");
  return keep(host, call, Image{{static_cast<int>(*width), static_cast<int>(*height)}, std::move(*rgba)});
}

InvokeResult decoded(const ModuleHost& host, const Invoke& call, const std::vector<std::uint8_t>& bytes) {
  TRY(image, host.backend.decode_image(bytes));
  return keep(host, call, std::move(*image));
}

InvokeResult from_bytes(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(bytes, args.bytes("bytes"));
  return decoded(host, call, *bytes);
}

InvokeResult from_path(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(path, args.text("path"));
  if (!path_text::is_absolute(*path)) return args.invalid("expected an absolute `path`");
  TRY(bytes, read_image_file(*path));
  return decoded(host, call, *bytes);
}

// An operation on the page's image `rid`.
template <Json (*reply)(const Image&)>
InvokeResult of_image(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(rid, args.count("rid"));
  auto image = page_resource<const Image>(host, call, *rid);
  if (!image) return args.invalid("no image with id " + std::to_string(*rid) + " in this page");
  return reply(*image);
}

// As bytes: one copy of the pixels, written out as numbers only when the reply is sent.
Json rgba(const Image& image) { return Json::binary(image.rgba); }
Json size(const Image& image) { return size_json(image.size); }

constexpr Operation OPERATIONS[] = {
    {"new", new_image},       {"from_bytes", from_bytes}, {"from_path", from_path},
    {"rgba", of_image<rgba>}, {"size", of_image<size>},
};

}  // namespace

constinit const Module IMAGE_MODULE{.name = "image", .operations = OPERATIONS};

}  // namespace tessel
