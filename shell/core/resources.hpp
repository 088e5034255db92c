#pragma once
// What the pages made through a module (images, menus, tray icons, whatever a module makes),
// by id, held for the web view whose page made them. The core keeps them by their
// type without knowing it: a module asks for its own types back.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace tessel {

// The resources of one page.
class PageResources {
 public:
  // None for an id this page does not hold, or one of another type.
  template <class T>
  std::shared_ptr<T> get(std::uint32_t id) const {
    auto it = by_id_.find(id);
    if (it == by_id_.end() || it->second.type != typeid(T)) return nullptr;
    return std::static_pointer_cast<T>(it->second.value);
  }
  // Every one of type T, by id.
  template <class T>
  std::vector<std::shared_ptr<T>> all() const {
    std::vector<std::shared_ptr<T>> out;
    for (const auto& [id, held] : by_id_)
      if (held.type == typeid(T)) out.push_back(std::static_pointer_cast<T>(held.value));
    return out;
  }

 private:
  friend class Resources;
  struct Held {
    std::type_index type;  // as added, without const: T and const T are one type here
    std::shared_ptr<void> value;
  };
  std::map<std::uint32_t, Held> by_id_;
};

// Every page's, by web-view label. Ids count up across all pages and are never reused.
class Resources {
 public:
  std::uint32_t next_id() const { return last_id_ + 1; }
  template <class T>
  std::uint32_t add(const std::string& view, std::shared_ptr<T> resource) {
    // Held without const; `get` gives it back as the type asked for, const or not.
    std::shared_ptr<void> value = std::const_pointer_cast<std::remove_const_t<T>>(std::move(resource));
    by_view_[view].by_id_.emplace(++last_id_, PageResources::Held{typeid(T), std::move(value)});
    return last_id_;
  }
  template <class T>
  std::shared_ptr<T> get(const std::string& view, std::uint32_t id) const {
    auto found = by_view_.find(view);
    return found == by_view_.end() ? nullptr : found->second.get<T>(id);
  }
  template <class T>
  std::vector<std::shared_ptr<T>> all(const std::string& view) const {
    auto found = by_view_.find(view);
    return found == by_view_.end() ? std::vector<std::shared_ptr<T>>{} : found->second.all<T>();
  }
  bool close(const std::string& view, std::uint32_t id);
  // The resources of `view`, which holds none from now on: a new page in it, or the view gone.
  PageResources take(const std::string& view);

 private:
  std::map<std::string, PageResources> by_view_;
  std::uint32_t last_id_ = 0;
};

}  // namespace tessel
