/*
 * Raises and reports the program's fatal errors. panic and panic_without_message turn the caller's
 * source location and an optional message into a PanicInfo, hand it to the process-wide hook or to
 * the standard-error report, and then throw Panic carrying it. run_guarded catches at the top of a
 * thread or task and reports only the exceptions that were not reported when raised. The hook is
 * the one piece of shared state, read and replaced under hook_mutex.
 */
#include "base/panic.hpp"

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string_view>

namespace ostrel {
namespace {

std::mutex hook_mutex;
PanicHook current_hook;

// Paths are recorded relative to the repository (-ffile-prefix-map); strip a leftover absolute
// prefix up to "src/" for builds without that flag.
std::string relative_file(std::string_view file) {
  // Example: "/build/repo/src/base/panic.cpp" becomes "src/base/panic.cpp", since pos + 1 drops
  // the slash before "src". A relative path, or an absolute one without "/src/", is kept as it is.
  if (!file.empty() && file.front() == '/') {
    auto pos = file.rfind("/src/");
    if (pos != std::string_view::npos) return std::string(file.substr(pos + 1));
  }
  return std::string(file);
}

void default_report(const PanicInfo& info) {
  std::string text = "thread panicked at " + info.file + ":" + std::to_string(info.line) + ":" +
                     std::to_string(info.column) + ":";
  if (info.message) text += "\n" + *info.message;
  std::cerr << text << std::endl;
}

void run_hook(const PanicInfo& info) {
  // The hook is copied under the lock and called outside it. A hook that panics or replaces the
  // hook therefore does not deadlock on hook_mutex.
  PanicHook hook;
  {
    std::lock_guard lock(hook_mutex);
    hook = current_hook;
  }
  try {
    if (hook) hook(info);
    else default_report(info);
  } catch (...) {
    // A hook must never turn one panic into two.
    default_report(info);
  }
}

PanicInfo make_info(std::optional<std::string> message, const std::source_location& loc) {
  return PanicInfo{relative_file(loc.file_name()), loc.line(), loc.column(), std::move(message)};
}

}  // namespace

std::string panic_report_text(const PanicInfo& info) {
  std::string text = "panicked at " + info.file + ":" + std::to_string(info.line) + ":" + std::to_string(info.column) +
                     ":";
  if (info.message) text += "\n" + *info.message;
  return text;
}

Panic::Panic(PanicInfo info) : info_(std::move(info)), what_(info_.message.value_or("panic")) {}

void set_panic_hook(PanicHook hook) {
  std::lock_guard lock(hook_mutex);
  current_hook = std::move(hook);
}

void panic(std::string message, std::source_location loc) {
  PanicInfo info = make_info(std::move(message), loc);
  run_hook(info);
  throw Panic(std::move(info));
}

void panic_without_message(std::source_location loc) {
  PanicInfo info = make_info(std::nullopt, loc);
  run_hook(info);
  throw Panic(std::move(info));
}

bool run_guarded(const std::function<void()>& body, std::source_location loc) {
  try {
    body();
    return true;
  } catch (const Panic&) {
    return false;  // reported when it was raised
  } catch (const std::exception& e) {
    run_hook(make_info(std::string(e.what()), loc));
    return false;
  } catch (...) {
    run_hook(make_info(std::string("unknown exception"), loc));
    return false;
  }
}

}  // namespace ostrel
