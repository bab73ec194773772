#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/gtk/internal.hpp"
#include "shell/gtk/private_files.hpp"

namespace ostrel::shell::gtk {
namespace {

// What screen readers say for the tray item's picture; it is no title and no tooltip.
constexpr const char* kPictureDescription = "Ostrel";

// The indicator takes its picture as a file (the panel, another program, reads it): the
// embedded picture is written as PNG into the user's private runtime directory.
std::string tray_picture_file(const Icon& icon, const std::string& identifier) {
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() != static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height) * 4) {
    throw Error("the tray picture is not RGBA of its size");
  }
  Object<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(reinterpret_cast<const guchar*>(icon.rgba.data()),
                                                    GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                    icon.width * 4, nullptr, nullptr));
  gchar* png = nullptr;
  gsize size = 0;
  GError* raw_error = nullptr;
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &png, &size, "png", &raw_error, nullptr)) {
    ErrorPtr error(raw_error);
    throw Error(std::string("cannot encode the tray picture: ") + (error ? error->message : "?"));
  }
  Owned<gchar> owned(png);
  return write_private_file(private_runtime_dir(identifier), "tray.png", std::string_view(png, size)).string();
}

struct ItemData {
  Runtime* runtime;
  IndicatorTray* tray;
  std::string id;
};

// The indicator makes its stand-in icon (where no host is registered) through its class's
// `fallback` function and drops it through `unfallback`; the icon is not offered otherwise. The
// class's functions are wrapped once to keep the icon on the indicator, so that whether a
// notification area embeds it can be asked.
constexpr const char* kStandInKey = "ostrel-stand-in-icon";
GtkStatusIcon* (*made_stand_in)(AppIndicator*) = nullptr;
void (*dropped_stand_in)(AppIndicator*, GtkStatusIcon*) = nullptr;

void keep_stand_in_icons(AppIndicator* indicator) {
  AppIndicatorClass* type = APP_INDICATOR_GET_CLASS(indicator);
  if (made_stand_in || !type->fallback) return;
  made_stand_in = type->fallback;
  dropped_stand_in = type->unfallback;
  type->fallback = [](AppIndicator* self) {
    GtkStatusIcon* icon = made_stand_in(self);
    g_object_set_data(G_OBJECT(self), kStandInKey, icon);
    return icon;
  };
  type->unfallback = [](AppIndicator* self, GtkStatusIcon* icon) {
    g_object_set_data(G_OBJECT(self), kStandInKey, nullptr);
    if (dropped_stand_in) dropped_stand_in(self, icon);
  };
}

}  // namespace

IndicatorTray::IndicatorTray(Runtime& runtime, const TrayOptions& options, const std::string& identifier,
                             const std::optional<Icon>& picture)
    : Tray(options), runtime_(runtime) {
  if (!picture) throw Error("the tray item has no picture");
  std::string file = tray_picture_file(*picture, identifier);
  indicator_.reset(app_indicator_new(identifier.c_str(), file.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
  keep_stand_in_icons(indicator_.get());
  g_signal_connect(indicator_.get(), APP_INDICATOR_SIGNAL_CONNECTION_CHANGED,
                   G_CALLBACK(&IndicatorTray::on_connection_changed), this);
  app_indicator_set_icon_full(indicator_.get(), file.c_str(), kPictureDescription);
  // An indicator without a title offers the application's name as one (the program name when
  // none is set): with no title configured, that name is empty.
  if (options.title) {
    app_indicator_set_title(indicator_.get(), options.title->c_str());
  } else if (!g_get_application_name() || g_strcmp0(g_get_application_name(), g_get_prgname()) == 0) {
    g_set_application_name("");
  }
  app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
}

IndicatorTray::~IndicatorTray() {
  g_signal_handlers_disconnect_by_data(indicator_.get(), this);
  if (menu_) gtk_widget_destroy(menu_);
}

void IndicatorTray::on_connection_changed(AppIndicator*, gboolean connected, gpointer self) {
  static_cast<IndicatorTray*>(self)->connected_ = connected;
}

bool IndicatorTray::do_has_host() const {
  if (connected_) return true;
  auto* icon = static_cast<GtkStatusIcon*>(g_object_get_data(G_OBJECT(indicator_.get()), kStandInKey));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return icon && gtk_status_icon_is_embedded(icon);
  G_GNUC_END_IGNORE_DEPRECATIONS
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
