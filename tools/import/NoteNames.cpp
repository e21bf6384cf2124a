/*
 * Turns a note name or a plain number into a MIDI note, adding a semitone within the octave to an
 * octave number, and returns -1 for text that does not fit.
 */
#include <cctype>

#include "tools/import/ImportZone.h"

namespace import {

int parseNoteName(const std::string& text) {
    if (text.empty() || text.size() > 6) return -1;
    std::size_t i = 0;
    int note = 0;
    if (std::isdigit(static_cast<unsigned char>(text[0]))) {
        for (char c : text) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
            note = note * 10 + (c - '0');
            if (note > 127) return -1;
        }
        return note;
    }
    static const int kSteps[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    if (letter < 'a' || letter > 'g') return -1;
    note = kSteps[letter - 'a'];
    ++i;
    // The note letter is already taken, so a b here is a flat: "b3" is the note B, "bb3" is B
    // flat.
    if (i < text.size() && (text[i] == '#' || text[i] == 's'))
        note += 1, ++i;
    else if (i < text.size() && text[i] == 'b')
        note -= 1, ++i;
    bool negative = false;
    if (i < text.size() && text[i] == '-') negative = true, ++i;
    if (i >= text.size()) return -1;
    int octave = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
        octave = octave * 10 + (text[i] - '0');
        if (octave > 10) return -1;
    }
    if (negative) octave = -octave;
    // "Bb-1" gives 12 * 0 + 10 = 10 and "Cb4" gives 60 - 1 = 59; "Cb-1" falls below 0 and is
    // refused.
    const int midi = 12 * (octave + 1) + note;  // C4 = 60
    return midi >= 0 && midi <= 127 ? midi : -1;
}

}  // namespace import
