// Tokens at rest: DPAPI for the current user (CryptProtectData), so only this Windows account can open them.
#include <windows.h>
// After windows.h, which it needs.
#include <dpapi.h>

#include "platform/data_protector.h"
#include "platform/windows/wide_text.h"

namespace qv::platform {
namespace {

// Mixed into every blob, so that another program's DPAPI data of this user does not open as a token.
constexpr char kEntropy[] = "qv-desktop token";

DATA_BLOB blobOf(std::string_view bytes) {
    return {static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

std::string takeBlob(DATA_BLOB& blob) {
    std::string bytes(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
    SecureZeroMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    return bytes;
}

class DpapiDataProtector final : public DataProtector {
public:
    Result<std::string> protect(std::string_view plain) override {
        DATA_BLOB in = blobOf(plain);
        DATA_BLOB entropy = blobOf(kEntropy);
        DATA_BLOB out{};
        if (!CryptProtectData(&in, L"qv-desktop", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            return Error("CryptProtectData failed: " + windows_impl::lastErrorText());
        return takeBlob(out);
    }

    Result<std::string> unprotect(std::string_view sealed) override {
        DATA_BLOB in = blobOf(sealed);
        DATA_BLOB entropy = blobOf(kEntropy);
        DATA_BLOB out{};
        if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            return Error("protected value cannot be opened by this user: " + windows_impl::lastErrorText());
        return takeBlob(out);
    }
};

}  // namespace

// DPAPI keeps its keys with the Windows account; nothing is stored in the data folder.
std::unique_ptr<DataProtector> makeDataProtector(const std::filesystem::path& /*dataFolder*/) {
    return std::make_unique<DpapiDataProtector>();
}

}  // namespace qv::platform
