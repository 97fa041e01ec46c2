/* SPDX-License-Identifier: MIT */
// Ownership helpers for GObject references and GLib allocations.
#ifndef WSE_UTIL_GOBJECT_PTR_H
#define WSE_UTIL_GOBJECT_PTR_H

#include <glib-object.h>

#include <memory>
#include <utility>

namespace wse {

// Holds one GObject reference. How it got it is said at the call site: Ref<T>::take() adopts a
// reference the caller owns (a constructor's result), Ref<T>::borrow() adds one of its own.
template <typename T> class Ref {
public:
  Ref() = default;
  static Ref take(T *object) { return Ref(object); }
  static Ref borrow(T *object)
  {
    if (object != nullptr)
      g_object_ref(object);
    return Ref(object);
  }

  Ref(const Ref &) = delete;
  Ref &operator=(const Ref &) = delete;
  Ref(Ref &&other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  Ref &operator=(Ref &&other) noexcept
  {
    if (this != &other) {
      reset();
      object_ = other.object_;
      other.object_ = nullptr;
    }
    return *this;
  }
  ~Ref() { reset(); }

  T *get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Hands the reference over to the caller.
  T *release() { return std::exchange(object_, nullptr); }
  void reset()
  {
    if (object_ != nullptr)
      g_object_unref(std::exchange(object_, nullptr));
  }

private:
  explicit Ref(T *object) : object_(object) {}
  T *object_ = nullptr;
};

struct GFreeDeleter {
  void operator()(void *p) const { g_free(p); }
};
struct GErrorDeleter {
  void operator()(GError *e) const { g_error_free(e); }
};
struct GRegexDeleter {
  void operator()(GRegex *r) const { g_regex_unref(r); }
};
struct GMatchInfoDeleter {
  void operator()(GMatchInfo *m) const { g_match_info_free(m); }
};
struct GStringDeleter {
  void operator()(GString *s) const { g_string_free(s, TRUE); }
};
struct GStrvDeleter {
  void operator()(char **v) const { g_strfreev(v); }
};

using GCharPtr = std::unique_ptr<char, GFreeDeleter>;
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using GRegexPtr = std::unique_ptr<GRegex, GRegexDeleter>;
using GMatchInfoPtr = std::unique_ptr<GMatchInfo, GMatchInfoDeleter>;
using GStringPtr = std::unique_ptr<GString, GStringDeleter>;
using GStrvPtr = std::unique_ptr<char *, GStrvDeleter>;

} // namespace wse

#endif
