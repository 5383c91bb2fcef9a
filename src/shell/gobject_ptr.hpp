#pragma once

#include <utility>

#include <glib-object.h>

namespace quillary::shell {

// Owns one reference to a GObject. `adopt` takes over a reference the caller
// already owns (a *_new() result); `borrow` adds one.
template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  ~GObjectPtr() { reset(); }

  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  static GObjectPtr borrow(T* object) {
    if (object != nullptr) {
      g_object_ref(object);
    }
    return GObjectPtr(object);
  }

  GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
    if (object_ != nullptr) {
      g_object_ref(object_);
    }
  }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(const GObjectPtr& other) {
    GObjectPtr copy(other);
    std::swap(object_, copy.object_);
    return *this;
  }
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    GObjectPtr taken(std::move(other));
    std::swap(object_, taken.object_);
    return *this;
  }

  void reset() {
    if (auto* old = std::exchange(object_, nullptr)) {
      g_object_unref(old);
    }
  }
  // Hands the reference to the caller.
  T* release() { return std::exchange(object_, nullptr); }

  [[nodiscard]] T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

}  // namespace quillary::shell
