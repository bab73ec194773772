#pragma once
// One owner for the handles of C libraries: a unique_ptr whose deleter is the library's own
// free function, fixed at compile time, so the owner is as small as the raw pointer. Each layer
// names its handles with aliases over it, e.g. `CHandle<sqlite3_stmt, sqlite3_finalize>`.
#include <memory>

namespace ostrel {

// Calls `Free` on a pointer that is not null (unique_ptr never hands it a null one). What the
// free function returns, e.g. a status code, is of no use at destruction and is dropped.
template <auto Free>
struct CFree {
  template <class T>
  void operator()(T* p) const {
    static_cast<void>(Free(p));
  }
};

template <class T, auto Free>
using CHandle = std::unique_ptr<T, CFree<Free>>;

}  // namespace ostrel
