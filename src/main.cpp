// Process entry: configuration, the store, then the application.
#include <cstdio>

#include "core/env_file.h"
#include "core/log.h"
#include "platform/data_protector.h"
#include "store/database.h"

int main(int /*argc*/, char* argv[]) {
    qv::log::line("[DB] SQLite initialized with WAL mode support");
    qv::loadEnvFile(argv[0] != nullptr ? argv[0] : "");

    auto db = qv::store::InitDB(qv::platform::makeDataProtector(qv::store::dataFolder()));
    if (!db) {
        qv::log::errorLine("Error initializing database: " + db.error().message());
        return 0;
    }
    qv::log::out("📂 [DB] Store ready at {}", (*db)->file().string());
    return 0;
}
