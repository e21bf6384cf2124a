/*
 * Reduces patch and bank files to bare record images, and wraps chunks in the standard preset
 * format. patchImage and bankImage share imageOf, which accepts a bare image by its length alone
 * and otherwise sends the file through unwrap, then checks the plug-in ID and chunk length.
 * Failures return false with a reason in `error`, and outputs are filled only after the checks
 * have passed.
 */
#include "programs/PresetFiles.h"

#include <algorithm>
#include <cstring>

namespace ivorel::presets {

namespace {

// One record, 1024 records and 256 records. They must agree with the sizes in BankIO.h, because
// ProgramBank stores the images produced here.
constexpr std::size_t kPatchBytes = 204;
constexpr std::size_t kBankBytes = 208896;
constexpr std::size_t kBlockBytes = 52224;

// Does no bounds check: the caller must know that four bytes exist at `at`. The same holds for the
// helpers below.
uint32_t readBE(const std::vector<uint8_t>& b, std::size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | uint32_t(b[at + 3]);
}

void putBE(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}

bool tagIs(const std::vector<uint8_t>& b, std::size_t at, const char* tag) { return std::memcmp(&b[at], tag, 4) == 0; }

void putTag(std::vector<uint8_t>& b, std::size_t at, const char* tag) { std::memcpy(&b[at], tag, 4); }

bool validChunkSize(Kind kind, std::size_t n) {
    return kind == Kind::Program ? n == kPatchBytes : (n == kBankBytes || n == kBlockBytes);
}

bool imageOf(const std::vector<uint8_t>& file, Kind kind, std::vector<uint8_t>& image, std::string& error) {
    const char* what = kind == Kind::Program ? "patch" : "bank";
    // Our own files are bare record images of a fixed length.
    if (validChunkSize(kind, file.size())) {
        image = file;
        return true;
    }
    if (!isStandardFile(file)) {
        if ((kind == Kind::Program && (file.size() == kBankBytes || file.size() == kBlockBytes)))
            error = "a bank file, not a patch";
        else if (kind == Kind::Bank && file.size() == kPatchBytes)
            error = "a patch file, not a bank";
        else
            error = "not a " + std::string(what) + " file (" + std::to_string(file.size()) + " bytes)";
        return false;
    }
    Unwrapped u;
    if (!unwrap(file, kind, u, error)) return false;
    // unwrap accepts any plug-in's file, so the ID has to be compared here before the chunk is
    // taken for records.
    if (u.pluginId != kIvorelId) {
        error = "a preset of another plug-in (" + idText(u.pluginId) + ")";
        return false;
    }
    if (!validChunkSize(kind, u.chunk.size())) {
        error = "wrong chunk size (" + std::to_string(u.chunk.size()) + " bytes)";
        return false;
    }
    image = std::move(u.chunk);
    return true;
}

}  // namespace

bool isStandardFile(const std::vector<uint8_t>& file) { return file.size() >= 4 && tagIs(file, 0, "CcnK"); }

bool unwrap(const std::vector<uint8_t>& file, Kind kind, Unwrapped& out, std::string& error) {
    const std::size_t header = kind == Kind::Program ? kProgramHeaderBytes : kBankHeaderBytes;
    if (!isStandardFile(file)) {
        error = "not a standard preset file";
        return false;
    }
    // The type tag occupies bytes 8 to 11, so 12 bytes must exist before it is compared.
    if (file.size() < 12) {
        error = "truncated header";
        return false;
    }
    const bool program = tagIs(file, 8, "FPCh") || tagIs(file, 8, "FxCk");
    const bool bank = tagIs(file, 8, "FBCh") || tagIs(file, 8, "FxBk");
    // Tested before the parameter list check, so a bank's parameter list opened as a patch is
    // reported as a bank file.
    if (kind == Kind::Program ? bank : program) {
        error = kind == Kind::Program ? "a bank file, not a patch" : "a patch file, not a bank";
        return false;
    }
    if (!program && !bank) {
        error = "unknown preset type";
        return false;
    }
    if (tagIs(file, 8, "FxCk") || tagIs(file, 8, "FxBk")) {
        error = "a parameter list, not a chunk";
        return false;
    }
    // Guards the fixed-offset reads below and keeps file.size() - header from wrapping around.
    if (file.size() < header) {
        error = "truncated header";
        return false;
    }
    const uint32_t size = readBE(file, header - 4);
    // The chunk has to fill the rest of the file exactly: a 264-byte patch file must state 264 -
    // 60 = 204. Trailing bytes are refused as well.
    if (size != file.size() - header) {
        error = size > file.size() - header ? "truncated chunk" : "wrong chunk size";
        return false;
    }
    out.pluginId = static_cast<int32_t>(readBE(file, 16));
    out.pluginVersion = static_cast<int32_t>(readBE(file, 20));
    out.count = static_cast<int32_t>(readBE(file, 24));
    out.programName.clear();
    if (kind == Kind::Program) {
        const char* name = reinterpret_cast<const char*>(&file[28]);
        // The name field is bytes 28 to 55 and may be full without a zero, hence the bounded
        // length.
        out.programName.assign(name, strnlen(name, 28));
    }
    out.chunk.assign(file.begin() + static_cast<std::ptrdiff_t>(header), file.end());
    return true;
}

// A 204-byte patch chunk gives 264 bytes, with 256 in the field at 4 and 204 in the one at 56.
// Header bytes not written here, such as a bank's 28 to 155, stay zero from the vector's initial
// fill.
std::vector<uint8_t> wrap(Kind kind, const uint8_t* chunk, std::size_t size, int32_t pluginId, int32_t pluginVersion,
                          int32_t count, const std::string& programName) {
    const std::size_t header = kind == Kind::Program ? kProgramHeaderBytes : kBankHeaderBytes;
    std::vector<uint8_t> b(header + size, 0);
    putTag(b, 0, "CcnK");
    putBE(b, 4, static_cast<uint32_t>(b.size() - 8));  // bytes after this field
    putTag(b, 8, kind == Kind::Program ? "FPCh" : "FBCh");
    putBE(b, 12, 1);  // format version
    putBE(b, 16, static_cast<uint32_t>(pluginId));
    putBE(b, 20, static_cast<uint32_t>(pluginVersion));
    putBE(b, 24, static_cast<uint32_t>(count));
    // Copies at most 27 of the 28 bytes, so the last one stays zero and ends the name.
    if (kind == Kind::Program) std::memcpy(&b[28], programName.data(), std::min<std::size_t>(programName.size(), 27));
    putBE(b, header - 4, static_cast<uint32_t>(size));
    // An empty chunk may be null, and &b[header] would then lie past the end of the vector.
    if (size) std::memcpy(&b[header], chunk, size);
    return b;
}

bool patchImage(const std::vector<uint8_t>& file, std::vector<uint8_t>& image, std::string& error) {
    return imageOf(file, Kind::Program, image, error);
}

bool bankImage(const std::vector<uint8_t>& file, std::vector<uint8_t>& image, std::string& error) {
    return imageOf(file, Kind::Bank, image, error);
}

std::string idText(int32_t id) {
    const uint32_t v = static_cast<uint32_t>(id);
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((v >> shift) & 0xFF);
        // Bytes from 128 up fail on either kind of char: negative when signed, above 126 when
        // unsigned. A single unprintable byte turns the whole ID into its decimal number.
        if (c < 32 || c > 126) return "ID " + std::to_string(id);
        s += c;
    }
    return "'" + s + "'";
}

}  // namespace ivorel::presets
