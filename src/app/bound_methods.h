// The methods of App that the page can call, by name.
#pragma once

#include <memory>

#include "app/app.h"
#include "app/method_table.h"

namespace qv {

bridge::MethodTable boundMethods(const std::shared_ptr<App>& app);

}  // namespace qv
