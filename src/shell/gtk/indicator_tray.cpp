#include <cairo.h>

#include <cmath>
#include <filesystem>

#include "shell/gtk/internal.hpp"

namespace ostrel::shell::gtk {
namespace {

// The indicator wants a file or a themed name. The configured picture is used when it exists;
// otherwise a plain dark disc is drawn into the user's runtime directory.
std::string tray_icon_file(const TrayOptions& options, const std::string& identifier) {
  if (!options.icon_path.empty() && std::filesystem::exists(options.icon_path)) {
    return std::filesystem::absolute(options.icon_path).string();
  }
  auto dir = std::filesystem::path(g_get_user_runtime_dir()) / identifier;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  auto file = dir / "tray.png";
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgba(cr, 0.1, 0.1, 0.12, 1.0);
  cairo_arc(cr, 32, 32, 26, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  cairo_arc(cr, 32, 32, 11, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(surface, file.c_str());
  cairo_surface_destroy(surface);
  return file.string();
}

struct ItemData {
  Runtime* runtime;
  IndicatorTray* tray;
  std::string id;
};

}  // namespace

IndicatorTray::IndicatorTray(Runtime& runtime, const TrayOptions& options, const std::string& identifier)
    : Tray(options), runtime_(runtime) {
  std::string icon = tray_icon_file(options, identifier);
  indicator_.reset(app_indicator_new(identifier.c_str(), icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
  app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
  if (options.title) app_indicator_set_title(indicator_.get(), options.title->c_str());
}

IndicatorTray::~IndicatorTray() {
  if (menu_) gtk_widget_destroy(menu_);
}

void IndicatorTray::do_set_menu(const std::vector<MenuItem>& items) {
  GtkWidget* menu = gtk_menu_new();
  for (const auto& item : items) {
    GtkWidget* w;
    if (item.separator) {
      w = gtk_separator_menu_item_new();
    } else {
      w = gtk_menu_item_new_with_label(item.text.c_str());
      gtk_widget_set_sensitive(w, item.enabled);
      g_signal_connect_data(
          w, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
            auto* d = static_cast<ItemData*>(p);
            d->runtime->guarded([d] { d->tray->activate(d->runtime->handle(), d->id); });
          }),
          new ItemData{&runtime_, this, item.id}, [](gpointer p, GClosure*) { delete static_cast<ItemData*>(p); },
          GConnectFlags(0));
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
  }
  gtk_widget_show_all(menu);
  app_indicator_set_menu(indicator_.get(), GTK_MENU(menu));
  if (menu_) gtk_widget_destroy(menu_);
  menu_ = menu;
}

}  // namespace ostrel::shell::gtk
