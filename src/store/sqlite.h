// A thin RAII layer over the SQLite C API: connections, prepared statements, rows and a pool of connections that
// all carry the same busy time-out.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.h"

namespace qv::store {

using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;
using SqlParams = std::vector<SqlValue>;

// One result row; the typed getters fail on NULL the way a strict scan does.
class Row {
public:
    explicit Row(sqlite3_stmt* statement) : statement_(statement) {}

    bool isNull(int column) const;
    Result<std::string> text(int column) const;
    Result<std::int64_t> integer(int column) const;
    Result<bool> flag(int column) const;
    // The text, or nothing for NULL.
    std::optional<std::string> optionalText(int column) const;

private:
    Error nullError(int column, std::string_view type) const;
    sqlite3_stmt* statement_;
};

using RowHandler = std::function<Status(const Row&)>;

class Connection {
public:
    static Result<std::unique_ptr<Connection>> open(const std::filesystem::path& file,
                                                    std::chrono::milliseconds busyTimeout);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Status exec(std::string_view sql, const SqlParams& params = {});
    // Runs a query and hands every row to the handler; the handler's error stops the query and is returned.
    Status query(std::string_view sql, const SqlParams& params, const RowHandler& onRow);
    std::int64_t lastInsertRowId() const;
    int changes() const;

private:
    explicit Connection(sqlite3* handle) : handle_(handle) {}
    Error lastError() const;
    sqlite3* handle_;
};

// Connections are opened on demand and reused; a lease gives one back to the pool when it ends.
class ConnectionPool {
public:
    ConnectionPool(std::filesystem::path file, std::chrono::milliseconds busyTimeout)
        : file_(std::move(file)), busyTimeout_(busyTimeout) {}

    class Lease {
    public:
        Lease(ConnectionPool* pool, std::unique_ptr<Connection> connection)
            : pool_(pool), connection_(std::move(connection)) {}
        Lease(Lease&&) = default;
        Lease& operator=(Lease&&) = default;
        ~Lease();
        Connection* operator->() const { return connection_.get(); }
        Connection& operator*() const { return *connection_; }

    private:
        ConnectionPool* pool_;
        std::unique_ptr<Connection> connection_;
    };

    // A connection, or an error once the pool is closed.
    Result<Lease> acquire();
    const std::filesystem::path& file() const { return file_; }
    // Closes the idle connections now and each leased one when its lease ends; later acquires fail. The last
    // connection to close checkpoints the write-ahead log into the file and removes it.
    void close();

private:
    void release(std::unique_ptr<Connection> connection);

    std::filesystem::path file_;
    std::chrono::milliseconds busyTimeout_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
    bool closed_ = false;
};

}  // namespace qv::store
