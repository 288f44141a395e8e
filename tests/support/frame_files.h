// The benchmark frames beside the repository: real screens (text, a noisy wallpaper, a photo) for the image tests.
#pragma once

#include <algorithm>
#include <filesystem>
#include <vector>

namespace qv::test {

// Every *.png in the folder, in name order; none when the folder is missing.
inline std::vector<std::filesystem::path> frameFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".png") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace qv::test
