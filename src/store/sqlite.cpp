#include "store/sqlite.h"

#include <type_traits>

#include "core/path_text.h"

namespace qv::store {
namespace {

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

int bindOne(sqlite3_stmt* statement, int index, const SqlValue& value) {
    return std::visit(
        [&](const auto& v) -> int {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                return sqlite3_bind_null(statement, index);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return sqlite3_bind_int64(statement, index, v);
            } else if constexpr (std::is_same_v<T, double>) {
                return sqlite3_bind_double(statement, index, v);
            } else {
                return sqlite3_bind_text(statement, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
            }
        },
        value);
}

}  // namespace

bool Row::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

Error Row::nullError(int column, std::string_view type) const {
    const char* name = sqlite3_column_name(statement_, column);
    return Error("Scan error on column index " + std::to_string(column) + ", name \"" + (name ? name : "") +
                 "\": converting NULL to " + std::string(type) + " is unsupported");
}

Result<std::string> Row::text(int column) const {
    if (isNull(column)) return nullError(column, "string");
    return *optionalText(column);
}

std::optional<std::string> Row::optionalText(int column) const {
    if (isNull(column)) return std::nullopt;
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

Result<std::int64_t> Row::integer(int column) const {
    if (isNull(column)) return nullError(column, "int64");
    return static_cast<std::int64_t>(sqlite3_column_int64(statement_, column));
}

Result<bool> Row::flag(int column) const {
    if (isNull(column)) return nullError(column, "bool");
    return sqlite3_column_int64(statement_, column) != 0;
}

Result<std::unique_ptr<Connection>> Connection::open(const std::filesystem::path& file,
                                                     std::chrono::milliseconds busyTimeout) {
    sqlite3* handle = nullptr;
    const int code = sqlite3_open_v2(pathText(file).c_str(), &handle,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        Error error(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(code));
        sqlite3_close(handle);
        return error;
    }
    // Every connection waits for a lock rather than failing at once.
    sqlite3_busy_timeout(handle, static_cast<int>(busyTimeout.count()));
    return std::unique_ptr<Connection>(new Connection(handle));
}

Connection::~Connection() { sqlite3_close(handle_); }

Error Connection::lastError() const { return Error(sqlite3_errmsg(handle_)); }

Status Connection::exec(std::string_view sql, const SqlParams& params) {
    return query(sql, params, [](const Row&) { return Status{}; });
}

Status Connection::query(std::string_view sql, const SqlParams& params, const RowHandler& onRow) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
        return lastError();
    }
    StatementHandle statement(raw);
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (bindOne(raw, static_cast<int>(i + 1), params[i]) != SQLITE_OK) return lastError();
    }
    while (true) {
        const int code = sqlite3_step(raw);
        if (code == SQLITE_DONE) return {};
        if (code != SQLITE_ROW) return lastError();
        if (auto handled = onRow(Row(raw)); !handled) return handled;
    }
}

std::int64_t Connection::lastInsertRowId() const { return sqlite3_last_insert_rowid(handle_); }

int Connection::changes() const { return sqlite3_changes(handle_); }

ConnectionPool::Lease::~Lease() {
    if (pool_ != nullptr && connection_) pool_->release(std::move(connection_));
}

Result<ConnectionPool::Lease> ConnectionPool::acquire() {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return Error("the store is closed");
        if (!idle_.empty()) {
            auto connection = std::move(idle_.back());
            idle_.pop_back();
            return Lease(this, std::move(connection));
        }
    }
    auto opened = Connection::open(file_, busyTimeout_);
    if (!opened) return opened.error();
    return Lease(this, std::move(*opened));
}

void ConnectionPool::release(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(mutex_);
    // After close the connection ends here, as the lease goes.
    if (!closed_) idle_.push_back(std::move(connection));
}

void ConnectionPool::close() {
    std::vector<std::unique_ptr<Connection>> closing;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        closing.swap(idle_);
    }
}

}  // namespace qv::store
