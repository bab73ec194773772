#pragma once
// The one way GTK work reaches the main thread. `post` queues (never runs inline); `call` runs
// inline on the main thread and otherwise queues and waits for the result.
#include <glib.h>

#include <functional>
#include <future>
#include <thread>
#include <type_traits>

namespace ostrel::shell::gtk {

class MainThread {
 public:
  static void set_current() { id() = std::this_thread::get_id(); }
  static bool is_current() { return std::this_thread::get_id() == id(); }

  static void post(std::function<void()> task) {
    auto* heap = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          (*static_cast<std::function<void()>*>(p))();
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  }

  template <class F>
  static auto call(F f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (is_current()) return f();
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    post([promise, f = std::move(f)]() mutable {
      try {
        if constexpr (std::is_void_v<R>) {
          f();
          promise->set_value();
        } else {
          promise->set_value(f());
        }
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
    });
    return future.get();
  }

 private:
  static std::thread::id& id() {
    static std::thread::id main_id;
    return main_id;
  }
};

}  // namespace ostrel::shell::gtk
