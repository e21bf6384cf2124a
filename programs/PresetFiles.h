#pragma once
// The standard VST 2 preset files that hosts exchange: a program file
// ("CcnK" ... "FPCh") or a bank file ("CcnK" ... "FBCh") wrapping the
// plug-in's opaque chunk behind a big-endian header. Our own patch and bank
// files are the bare record images; these functions tell the two apart by
// length and header, unwrap a standard file into the record image, and wrap
// an image into a standard file. No dependency on the plug-in object, so
// hosts (the renderer) use them too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ivorel::presets {

constexpr std::size_t kProgramHeaderBytes = 60;  // up to and including the chunk size
constexpr std::size_t kBankHeaderBytes = 160;
constexpr int32_t kIvorelId = ('k' << 24) | ('v' << 16) | ('I' << 8) | 'r';

enum class Kind { Program, Bank };

struct Unwrapped {
    int32_t pluginId = 0;
    int32_t pluginVersion = 0;
    int32_t count = 0;        // numParams (program) or numPrograms (bank)
    std::string programName;  // program files only
    std::vector<uint8_t> chunk;
};

// True when the bytes begin with the standard header's "CcnK".
bool isStandardFile(const std::vector<uint8_t>& file);

// Unwraps a standard file of the given kind. False with a short reason for
// a truncated header, another kind of file, a parameter list instead of a
// chunk, or a chunk size that does not match the file. The plug-in ID is not
// checked here.
bool unwrap(const std::vector<uint8_t>& file, Kind kind, Unwrapped& out, std::string& error);

// A standard file around the chunk.
std::vector<uint8_t> wrap(Kind kind, const uint8_t* chunk, std::size_t size, int32_t pluginId, int32_t pluginVersion,
                          int32_t count, const std::string& programName = std::string());

// The record image of a patch (204 bytes) or bank (208896 or 52224 bytes)
// file, our own or a standard one carrying our chunk. Our own files pass
// through exactly as they are. False with a short reason (foreign plug-in,
// wrong size, truncated) and `image` untouched.
bool patchImage(const std::vector<uint8_t>& file, std::vector<uint8_t>& image, std::string& error);
bool bankImage(const std::vector<uint8_t>& file, std::vector<uint8_t>& image, std::string& error);

// "kvIr" for an ID whose bytes are printable, else its number.
std::string idText(int32_t id);

}  // namespace ivorel::presets
