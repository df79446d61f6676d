// The program folder and GBK path texts mapped to the host.
#include "common/HostPath.h"

#include <optional>

#include "common/GbkText.h"

namespace tavo {

namespace {

std::optional<GbkBytes>& ProgramFolderOverride() {
    static std::optional<GbkBytes> folder;
    return folder;
}

bool EndsInSeparator(GbkView text) {
    return !text.empty() && (text.back() == '\\' || text.back() == '/');
}

} // namespace

const GbkBytes& ProgramFolder() {
    auto& folder = ProgramFolderOverride();
    if (!folder)
        folder = detail::DefaultProgramFolder();
    return *folder;
}

void SetProgramFolder(GbkView gbkFolder) {
    GbkBytes folder(gbkFolder);
    if (!EndsInSeparator(folder))
        folder += '\\';
    ProgramFolderOverride() = std::move(folder);
}

std::filesystem::path ProgramPath(GbkView gbkRelativePath) {
    return ToHostPath(ProgramFolder() + gbkRelativePath);
}

std::filesystem::path ToHostPath(GbkView gbkPath) {
    // Decode first, so that a 0x5C trail byte of a double-byte character is never taken for a
    // separator.
    return detail::HostPathFromUtf16(GbkToUtf16(gbkPath));
}

} // namespace tavo
