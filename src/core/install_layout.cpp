#include "core/install_layout.h"

namespace qv::install {

std::string_view configurationGuide() { return QV_CONFIGURATION_GUIDE; }

std::filesystem::path companyConfigFolder(const std::filesystem::path& programFile) {
    const std::filesystem::path programFolder = programFile.parent_path();
    const std::filesystem::path installedFolder = QV_INSTALLED_PROGRAM_FOLDER;
    if (!installedFolder.empty() && programFolder == installedFolder) return QV_COMPANY_CONFIG_FOLDER;
    return programFolder;
}

}  // namespace qv::install
