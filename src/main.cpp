// Process entry: the command line, configuration, the single-instance claim, then the shell until the window is gone.
// The shell builds the store and the application object while the window's page loads.
#include <cstdio>

#include "app/app.h"
#include "app/bound_methods.h"
#include "core/command_line.h"
#include "core/env_file.h"
#include "core/log.h"
#include "core/path_text.h"
#include "core/settings.h"
#include "gateway/origins.h"
#include "platform/data_protector.h"
#include "platform/program_file.h"
#include "platform/program_output.h"
#include "shell/shell.h"
#include "store/database.h"

int main(int argc, char* argv[]) {
    qv::platform::attachStartingConsole();
    const auto commandLine = qv::parseCommandLine(argc, argv);
    if (const auto status = qv::answerWithoutRunning(commandLine)) return *status;
    qv::log::line("[DB] SQLite initialized with WAL mode support");
    qv::loadEnvFile(qv::pathText(qv::platform::programFile(argv[0] != nullptr ? argv[0] : "")));

    qv::store::createDataFolder();
    qv::platform::keepOutputIn(qv::store::dataFolder());
    const auto instance =
        qv::shell::SingleInstance::claim(qv::store::dataFolder(), !qv::settings::enabled("QV_HEADLESS"));
    if (!instance) return 0;

    qv::shell::ShellOptions options;
    options.window = {"Quorvane - Desktop Application", 1150, 800, {27, 38, 54, 255}, "qv-desktop"};
    options.page = {qv::shell::frontendFiles(), qv::http::originsForPage()};
    options.dataFolder = qv::store::dataFolder();
    options.methodNames = qv::boundMethodNames();
    options.buildCore = []() -> std::optional<qv::shell::Core> {
        auto db = qv::store::InitDB(qv::platform::makeDataProtector(qv::store::dataFolder()));
        if (!db) {
            qv::log::errorLine("Error initializing database: " + db.error().message());
            return std::nullopt;
        }
        qv::log::out("📂 [DB] Store ready at {}", qv::pathText((*db)->file()));
        auto app = qv::NewApp(*db);
        return qv::shell::Core{
            .methods = std::make_shared<const qv::bridge::MethodTable>(qv::boundMethods(app)),
            .startup = [app](qv::ShellContext& context) { app->startup(context); },
            .beforeClose = [app](qv::ShellContext& context) { return app->beforeClose(context); },
            .stop = [app] { app->stopForEnd(); },
        };
    };
    options.instance = instance.get();
    options.startMinimized = commandLine->minimized;
    if (auto ran = qv::shell::run(options); !ran) qv::log::errorLine("Error: " + ran.error().message());
    return 0;
}
