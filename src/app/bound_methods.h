// The methods of App that the page can call, by name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/method_table.h"

namespace qv {

bridge::MethodTable boundMethods(const std::shared_ptr<App>& app);
// The same methods' names, sorted as MethodTable::names lists them: the page learns them before the application exists.
std::vector<std::string> boundMethodNames();

}  // namespace qv
