#include "store/database.h"

#include <sys/stat.h>

#include <system_error>

#include "core/log.h"
#include "platform/user_folders.h"
#include "store/schema.h"

namespace qv::store {
namespace {

constexpr std::chrono::milliseconds kBusyTimeout{5000};

}  // namespace

std::filesystem::path dataFolder() { return platform::homeFolder() / ".qv-desktop"; }

void createDataFolder() {
    const std::filesystem::path folder = dataFolder();
    std::error_code error;
    if (!std::filesystem::exists(folder, error) && !error) {
        std::filesystem::create_directories(folder, error);
        // Window titles, tokens and screenshots of one user live here.
        if (!error) ::chmod(folder.c_str(), 0700);
    }
}

Database::Database(std::filesystem::path file, std::shared_ptr<platform::DataProtector> protector)
    : pool_(std::move(file), kBusyTimeout), protector_(std::move(protector)) {}

Status Database::exec(std::string_view sql, const SqlParams& params) {
    auto connection = Conn();
    if (!connection) return connection.error();
    return (*connection)->exec(sql, params);
}

Result<bool> Database::queryRow(std::string_view sql, const RowHandler& onRow) {
    auto connection = Conn();
    if (!connection) return connection.error();
    bool found = false;
    auto status = (*connection)->query(sql, {}, [&](const Row& row) {
        if (found) return Status{};
        found = true;
        return onRow(row);
    });
    if (!status) return status.error();
    return found;
}

void migrateColumn(Database& db, std::string_view table, std::string_view column, std::string_view definition) {
    const std::string alter =
        "ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(column) + " " + std::string(definition);
    auto connection = db.Conn();
    if (!connection) return;
    std::int64_t count = 0;
    const auto counted =
        (*connection)
            ->query("SELECT COUNT(*) FROM pragma_table_info('" + std::string(table) + "') WHERE name = ?",
                    {std::string(column)}, [&](const Row& row) {
                        auto value = row.integer(0);
                        if (!value) return Status(value.error());
                        count = *value;
                        return Status{};
                    });
    if (!counted) {
        (void)(*connection)->exec(alter);
        return;
    }
    if (count != 0) return;
    if (auto added = (*connection)->exec(alter); added) {
        log::out("✅ [DB] Added column {} to {}", column, table);
    } else {
        log::out("⚠️ [DB] Failed to add column {} to {}: {}", column, table, added.error().message());
    }
}

Result<std::shared_ptr<Database>> InitDB(std::shared_ptr<platform::DataProtector> protector) {
    const std::filesystem::path folder = dataFolder();
    createDataFolder();
    auto db = std::make_shared<Database>(folder / "qv_app.db", std::move(protector));

    if (auto wal = db->exec("PRAGMA journal_mode=WAL", {}); !wal) {
        log::out("Warning: Could not enable WAL mode: {}", wal.error().message());
    }
    if (auto busy = db->exec("PRAGMA busy_timeout=5000", {}); !busy) {
        log::out("Warning: Could not set busy timeout: {}", busy.error().message());
    }
    for (const auto sql : {schema::kCreateActivities, schema::kCreateProfileSettings}) {
        if (auto created = db->exec(sql, {}); !created) return wrap("failed to create table", created.error());
    }
    for (const auto& migration : schema::kActivityMigrations) {
        migrateColumn(*db, "activities", migration.column, migration.definition);
    }
    (void)db->exec(schema::kCreateAttendanceContext, {});
    for (const auto& migration : schema::kAttendanceContextMigrations) {
        migrateColumn(*db, "attendance_context", migration.column, migration.definition);
    }
    (void)db->exec(schema::kCreateDeviceSettings, {});
    (void)db->exec(schema::kCreateCommonMode, {});
    (void)db->exec(schema::kCreateScreenCastGrant, {});
    return db;
}

}  // namespace qv::store
