#include "shell/notification_area.h"

#include <future>

namespace qv::test {
namespace {

constexpr auto kWaitLimit = std::chrono::seconds(60);

constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

constexpr const char* kNotificationsXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

// The first line of the daemon's output is the bus address.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

void registerObject(GDBusConnection* connection, const char* xml, const char* path, const GDBusInterfaceVTable* vtable,
                    gpointer self) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
    g_dbus_connection_register_object(connection, path, node->interfaces[0], vtable, self, nullptr, nullptr);
    g_dbus_node_info_unref(node);
}

bool requestName(GDBusConnection* connection, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 0),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply == nullptr) return false;
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    return result == 1;  // primary owner
}

// The id of the menu entry labelled `label` in a D-Bus menu layout (ia{sv}av), searched depth first.
std::optional<gint32> findEntry(GVariant* layout, const std::string& label) {
    gint32 id = 0;
    GVariant* properties = nullptr;
    GVariant* children = nullptr;
    g_variant_get(layout, "(i@a{sv}@av)", &id, &properties, &children);
    std::optional<gint32> found;
    const char* text = nullptr;
    if (g_variant_lookup(properties, "label", "&s", &text) && label == text) found = id;
    for (gsize i = 0; !found && i < g_variant_n_children(children); ++i) {
        GVariant* boxed = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed);
        found = findEntry(child, label);
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(properties);
    g_variant_unref(children);
    return found;
}

}  // namespace

PrivateSessionBus::PrivateSessionBus(const std::filesystem::path& workingDirectory)
    : daemon_("/usr/bin/dbus-daemon", {}, workingDirectory, {"--session", "--nofork", "--print-address=1"}) {
    if (daemon_.waitForOutput("unix:")) address_ = firstLine(daemon_.standardOutput());
}

NotificationArea::NotificationArea(const std::string& address) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    // Calls to the objects registered here are dispatched in the context that is the thread default while they are
    // registered: the area's own thread.
    std::promise<GDBusConnection*> connected;
    auto connection = connected.get_future();
    thread_ = std::thread([this, address, &connected] {
        g_main_context_push_thread_default(context_);
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (bus != nullptr) {
            static const GDBusInterfaceVTable vtable{onMethodCall, onGetProperty, nullptr, {}};
            registerObject(bus, kWatcherXml, "/StatusNotifierWatcher", &vtable, this);
            registerObject(bus, kNotificationsXml, "/org/freedesktop/Notifications", &vtable, this);
            if (!requestName(bus, "org.kde.StatusNotifierWatcher") ||
                !requestName(bus, "org.freedesktop.Notifications")) {
                g_object_unref(bus);
                bus = nullptr;
            }
        }
        connected.set_value(bus);
        if (bus != nullptr) g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
    connection_ = connection.get();
}

NotificationArea::~NotificationArea() {
    g_main_loop_quit(loop_);
    thread_.join();
    if (connection_ != nullptr) {
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void NotificationArea::onMethodCall(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<NotificationArea*>(data);
    const std::string name = method;
    std::lock_guard lock(self->mutex_);
    if (name == "RegisterStatusNotifierItem") {
        const char* service = nullptr;
        g_variant_get(parameters, "(&s)", &service);
        // An item names either its object path (on the caller's connection) or a bus name.
        const bool isPath = service[0] == '/';
        self->items_.push_back({isPath ? sender : service, isPath ? service : "/StatusNotifierItem"});
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "Notify") {
        const char* icon = nullptr;
        g_variant_get_child(parameters, 2, "&s", &icon);
        self->notificationIcons_.push_back(icon);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1));
    } else if (name == "GetCapabilities") {
        const char* capabilities[] = {"body", nullptr};
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    } else if (name == "GetServerInformation") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "qv", "1", "1.2"));
    } else {
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    self->changed_.notify_all();
}

GVariant* NotificationArea::onGetProperty(GDBusConnection*, const char*, const char*, const char*, const char* name,
                                          GError**, gpointer data) {
    auto* self = static_cast<NotificationArea*>(data);
    const std::string property = name;
    if (property == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
    if (property == "ProtocolVersion") return g_variant_new_int32(0);
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    std::lock_guard lock(self->mutex_);
    for (const auto& item : self->items_) g_variant_builder_add(&items, "s", (item.busName + item.path).c_str());
    return g_variant_builder_end(&items);
}

template <typename Ready>
bool NotificationArea::waitUntil(Ready ready) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kWaitLimit, ready);
}

std::optional<NotificationArea::Item> NotificationArea::waitForItem() {
    if (!waitUntil([&] { return !items_.empty(); })) return std::nullopt;
    std::lock_guard lock(mutex_);
    return items_.front();
}

std::optional<std::string> NotificationArea::waitForNotificationIcon() {
    if (!waitUntil([&] { return !notificationIcons_.empty(); })) return std::nullopt;
    std::lock_guard lock(mutex_);
    return notificationIcons_.front();
}

std::string NotificationArea::property(const Item& item, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, item.busName.c_str(), item.path.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        10'000, nullptr, nullptr);
    if (reply == nullptr) return "";
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::string text;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) {
        text = g_variant_get_string(value, nullptr);
    }
    g_variant_unref(value);
    g_variant_unref(reply);
    return text;
}

// The item's properties change when its process gets to it; a panel would be told by a signal, a test asks again.
bool NotificationArea::waitForProperty(const Item& item, const char* name, const std::string& value) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (property(item, name) != value) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool NotificationArea::clickMenuEntry(const Item& item, const std::string& label) {
    const std::string menu = property(item, "Menu");
    if (menu.empty()) return false;
    const char* noProperties[] = {nullptr};
    GVariant* reply =
        g_dbus_connection_call_sync(connection_, item.busName.c_str(), menu.c_str(), "com.canonical.dbusmenu",
                                    "GetLayout", g_variant_new("(ii^as)", 0, -1, noProperties),
                                    G_VARIANT_TYPE("(u(ia{sv}av))"), G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, nullptr);
    if (reply == nullptr) return false;
    GVariant* layout = g_variant_get_child_value(reply, 1);
    const auto id = findEntry(layout, label);
    g_variant_unref(layout);
    g_variant_unref(reply);
    if (!id) return false;
    GVariant* clicked =
        g_dbus_connection_call_sync(connection_, item.busName.c_str(), menu.c_str(), "com.canonical.dbusmenu", "Event",
                                    g_variant_new("(isvu)", *id, "clicked", g_variant_new_int32(0), 0), nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, nullptr);
    if (clicked == nullptr) return false;
    g_variant_unref(clicked);
    return true;
}

}  // namespace qv::test
