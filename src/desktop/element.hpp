#pragma once
// Accessibility elements as owned handles. An element names an application (by process id) or
// one of its windows (process id and the backend's window id). Copying a handle takes a
// reference of one's own; moving it hands the reference over; a default handle is null.
#include <cstdint>
#include <memory>

namespace ostrel::desktop {

enum class ElementKind { application, window };

struct ElementId {
  ElementKind kind = ElementKind::application;
  int64_t pid = -1;
  uint64_t window = 0;  // 0 for an application element
  bool operator==(const ElementId&) const = default;
};

class Element {
 public:
  Element() = default;
  static Element application(int64_t pid) { return Element(ElementId{ElementKind::application, pid, 0}); }
  static Element window(int64_t pid, uint64_t window) { return Element(ElementId{ElementKind::window, pid, window}); }

  bool is_null() const { return ref_ == nullptr; }
  explicit operator bool() const { return ref_ != nullptr; }
  // Only for a non-null element.
  const ElementId& id() const { return *ref_; }
  bool is_application() const { return ref_ && ref_->kind == ElementKind::application; }
  bool is_window() const { return ref_ && ref_->kind == ElementKind::window; }

  // The same element: both null, or naming the same application or window.
  friend bool operator==(const Element& a, const Element& b) {
    if (!a.ref_ || !b.ref_) return !a.ref_ && !b.ref_;
    return *a.ref_ == *b.ref_;
  }

 private:
  explicit Element(ElementId id) : ref_(std::make_shared<const ElementId>(id)) {}
  std::shared_ptr<const ElementId> ref_;
};

}  // namespace ostrel::desktop
