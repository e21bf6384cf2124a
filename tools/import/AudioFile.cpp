/*
 * Decodes one audio file through libsndfile into a mono float buffer and picks up its root note
 * and first loop. The header values are checked before any buffer is sized from them, then the
 * samples are read in blocks and averaged over the channels. The loop data is read last, so loop
 * is written only once the whole file has been decoded, whereas out may be partly filled when a
 * truncated file fails.
 */
#include "tools/import/AudioFile.h"

#include <sndfile.h>

#include <algorithm>
#include <vector>

#include "tools/import/InputFile.h"

namespace import {

bool readAudioFile(const std::string& path, SourceAudio& out, FileLoop& loop, std::string& error) {
    // libsndfile reads from a descriptor that was opened without waiting
    // and checked to be a regular file (it would open a FIFO and block).
    InputFile input;
    if (!input.open(path, error)) return false;
    SF_INFO info{};
    // SF_FALSE means sf_close will not close the descriptor, which stays with input; input must
    // therefore outlive f.
    SNDFILE* f = sf_open_fd(input.descriptor(), SFM_READ, &info, SF_FALSE);
    if (!f) {
        error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    constexpr sf_count_t kMaxFrames = sf_count_t(1) << 26;  // about 25 minutes at 44.1 kHz
    if (info.channels < 1 || info.samplerate < 400 || info.samplerate > 1000000 || info.frames < 0 ||
        info.frames > kMaxFrames) {
        error = path + ": unusable audio (" + std::to_string(info.channels) + " channels, " +
                std::to_string(info.samplerate) + " Hz, " + std::to_string(info.frames) + " frames)";
        sf_close(f);
        return false;
    }
    if (info.frames == 0) {
        error = path + " has no audio frames";
        sf_close(f);
        return false;
    }
    out.rate = info.samplerate;
    out.frames.assign(static_cast<std::size_t>(info.frames), 0.0f);
    std::vector<float> block(4096 * static_cast<std::size_t>(info.channels));
    sf_count_t done = 0;
    while (done < info.frames) {
        const sf_count_t want = std::min<sf_count_t>(4096, info.frames - done);
        const sf_count_t got = sf_readf_float(f, block.data(), want);
        // Leaving the loop early keeps done below info.frames, which is how the check after it
        // detects a short file.
        if (got <= 0) break;
        for (sf_count_t i = 0; i < got; ++i) {
            float sum = 0.0f;
            for (int c = 0; c < info.channels; ++c) sum += block[static_cast<std::size_t>(i * info.channels + c)];
            // Dividing by the channel count keeps the mix within the range of its channels: 0.5
            // and 0.1 become 0.3.
            out.frames[static_cast<std::size_t>(done + i)] = sum / static_cast<float>(info.channels);
        }
        done += got;
    }
    if (done < info.frames) {
        error = path + " is truncated (" + std::to_string(done) + " of " + std::to_string(info.frames) +
                " frames readable)";
        sf_close(f);
        return false;
    }
    SF_INSTRUMENT inst{};
    loop = FileLoop{};
    if (sf_command(f, SFC_GET_INSTRUMENT, &inst, sizeof inst) == SF_TRUE) {
        // A base note of 0 is treated as not set, so rootKey stays -1.
        if (inst.basenote > 0) loop.rootKey = std::min<int>(inst.basenote, 127);
        // Only the first loop is considered. Its end may equal the frame count because it is
        // exclusive; a loop that is empty or runs past the audio is ignored and the file still
        // loads.
        if (inst.loop_count > 0 && inst.loops[0].mode != SF_LOOP_NONE && inst.loops[0].end > inst.loops[0].start &&
            inst.loops[0].end <= static_cast<unsigned>(info.frames)) {
            loop.present = true;
            loop.start = inst.loops[0].start;
            loop.end = inst.loops[0].end;
        }
    }
    sf_close(f);
    return true;
}

}  // namespace import
