#pragma once
// Byte images of programs: patch files (one 204-byte record), bank files
// (1024 or 256 records) and host chunks, all without any header. These
// functions work on a bank array and on plain byte buffers, so they can be
// tested without a plug-in object.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/Parameters.h"

namespace ivorel {

constexpr std::size_t kPatchBytes = sizeof(ProgramRecord);  // 204

// What a bank file of this length holds. Any other length is refused.
enum class BankFileKind { Refused, WholeBank, Block };
BankFileKind bankFileKind(std::size_t bytes);

// Ends a name that fills its 24 bytes without a zero at its 23rd character;
// a name with a terminator anywhere in the field is left as it is.
void terminateName(ProgramRecord& record);

// Writes `length` bytes of a record image into the bank at byte `offset` of
// the bank image (offset 0 = start of program 0), clamped to the bank's end.
// Values are stored as whole floats through relaxed atomic stores, because
// the audio thread reads the current record while this runs; a float only
// partly covered by the range keeps its other bytes. Every touched name is
// terminated afterwards. Returns the number of bytes taken.
std::size_t storeRecordBytes(ProgramRecord* bank, std::size_t recordCount, std::size_t offset, const void* data,
                             std::size_t length);

// Copies `count` records, values as whole floats through relaxed atomic
// loads (the audio thread may store into them meanwhile).
void copyRecords(const ProgramRecord* from, std::size_t count, ProgramRecord* to);

// Exchanges names and the 45 values of two records (values as whole floats).
void swapRecords(ProgramRecord& a, ProgramRecord& b);

// Gives every program the values of the plain default sound (used before the
// bank files are read, so programs no file fills are defined).
void fillDefaultPrograms(ProgramRecord* programs);

// Reads at most limit + 1 bytes of a file, so a caller sees a file that is
// longer than it accepts. False when the path is not a regular file or
// cannot be opened or read.
bool readFilePrefix(const std::string& path, std::size_t limit, std::vector<uint8_t>& out);

// Creates or truncates the file and writes the bytes. False when the file
// cannot be created or the bytes were not all written.
bool writeWholeFile(const std::string& path, const void* data, std::size_t length);

// Writes the bytes to a temporary file beside `path` and renames it over
// `path`, so readers never find half a file and a failed write (a full
// disk) leaves the earlier file as it was. False (and `path` untouched) on
// any failure, and when `path` names something else than a regular file.
bool replaceFileContents(const std::string& path, const void* data, std::size_t length);

// Saving under a soundpack file name writes one block: returns 0..3 when
// the last 20 characters of the path are "IvorelSoundpack" + digit 0..3 +
// a four-character extension, else -1 (the whole bank).
int soundpackSaveBlock(const std::string& path);

// Command words that a chosen Open Bank path may contain.
struct MaintenanceCommand {
    enum Kind { None, ChangeProgramNames, CheckWaveforms, CountWaveforms } kind = None;
    int number = 0;  // for CountWaveforms: the integer after the word
};
MaintenanceCommand findMaintenanceCommand(const std::string& path);

// Leading integer of text the way C's atoi reads it (blanks, sign, digits),
// clamped to the int range; 0 without digits.
int leadingInteger(const char* text);

}  // namespace ivorel
