// Letter-case helpers for the ASCII texts the simulator compares: e-mail addresses, branch codes, header names.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace qv::sim {

inline std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

inline bool equalIgnoringCase(const std::string& a, const std::string& b) { return lowerCase(a) == lowerCase(b); }

}  // namespace qv::sim
