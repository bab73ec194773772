#include "shell/app.hpp"

#include "shell/process.hpp"
#include "shell/settings_store.hpp"

namespace ostrel::shell {

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.add(std::move(plugin));
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  commands_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::on_window_event(WindowEventHook hook) {
  window_hooks_.push_back(std::move(hook));
  return *this;
}

std::unique_ptr<App> Builder::build(ApplicationContext context, std::unique_ptr<Frontend> frontend) {
  if (!frontend) throw Error("no front-end");
  auto ctx = std::make_shared<AppContext>();
  ctx->data_dir = context.data_dir;
  ctx->outside = context.outside;
  ctx->package = context.package;
  for (auto& m : managed_) m(ctx->managed);
  ctx->stores = std::make_shared<StoreCollection>(context.data_dir);
  ctx->dialogs = frontend->file_dialogs();
  ctx->opener = std::make_shared<XdgOpener>();

  auto runtime = std::make_shared<Runtime>(std::move(context), std::move(plugins_), std::move(commands_),
                                           std::move(setup_), std::move(window_hooks_), std::move(frontend));
  ctx->events = std::shared_ptr<EventSink>(runtime, &runtime->events());
  ctx->runtime = runtime;
  runtime->bind(ctx);
  runtime->build_tray();
  auto app = std::make_unique<App>(ctx);
  AppHandle handle = app->handle();
  // Each plugin sets up once, in the final order of the list.
  for (const auto& name : runtime->plugins().names()) runtime->plugins().find(name)->setup(handle);
  return app;
}

}  // namespace ostrel::shell
