// Draws the editor's bitmaps (resource numbers 271..295) with cairo and writes
// them as PNG files plus one C++ source that embeds the PNG bytes (Linux),
// and as 24-bit BMP files with a resource script, EditorArtwork.rc, that
// lists them under their numbers (the Windows DLL's bitmap resources).
// Usage: ivorel_artgen OUTPUT_FOLDER
// Image sizes come from the artwork block, the lettering of the controls
// (captions, frames, slider scales) from the panel layout the editor builds
// its controls from; the sections and pictures around them are drawn here.
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gui/Gui.h"
#include "resources/ArtworkIds.h"
#include "resources/PanelLayout.h"

namespace {

// Components run from 0 to 1, the range cairo expects.
struct Rgb {
    double r, g, b;
};
constexpr Rgb kPanel{0.110, 0.110, 0.125};    // panel ground
// The knob, slot, meter and marker pictures paint their own ground in this colour, because the
// RGB24 surfaces carry no transparency. A different value in one of them would show as a box on
// the panel.
constexpr Rgb kSection{0.169, 0.169, 0.192};  // section boxes (behind knobs and sliders)
constexpr Rgb kEdge{0.260, 0.260, 0.290};
constexpr Rgb kText{0.760, 0.760, 0.760};
constexpr Rgb kCaption{0.910, 0.860, 0.730};  // ivory
constexpr Rgb kDim{0.520, 0.520, 0.540};
constexpr Rgb kAmber{1.000, 0.690, 0.200};

void set(cairo_t* cr, Rgb c, double a = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// The font stays selected in the context until the next call, and centred() measures with it, so
// it has to be set before text is measured or drawn.
void font(cairo_t* cr, double size, bool bold = false, const char* face = "Arial", bool italic = false) {
    cairo_select_font_face(cr, face, italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    gui::applyStableFontOptions(cr);
}

// Text centred horizontally on cx with its baseline at y.
void centred(cairo_t* cr, const char* text, double cx, double y, Rgb c) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, text, &e);
    set(cr, c);
    // The advance width is used rather than the ink width, and the start is rounded to a whole
    // pixel: cx 264 with an advance of 101 starts at 214.
    cairo_move_to(cr, std::round(cx - e.x_advance / 2.0), y);
    cairo_show_text(cr, text);
}

// Builds the path and leaves filling or stroking to the caller. The four arcs run clockwise from
// the top right corner, and cairo joins each to the next with a straight line, which makes the
// sides. The radius must not exceed half the width or height.
void roundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Without a new sub-path, cairo would draw a line from any current point to the first arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
}

void section(cairo_t* cr, double x, double y, double w, double h, const char* caption) {
    // A line one pixel wide is sharp when its path runs through pixel centres. For x 24 and width
    // 78 the path goes from 24.5 to 101.5, so the edge fills pixel columns 24 and 101 and stays
    // inside the box.
    roundRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 5);
    set(cr, kSection);
    // The path is kept for the edge; a plain fill would clear it and leave the stroke nothing to
    // draw.
    cairo_fill_preserve(cr);
    set(cr, kEdge);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (caption) {
        // This changes the context's font, so text drawn after a captioned section has to select
        // its own again.
        font(cr, 10, true);
        centred(cr, caption, x + w / 2.0, y + 12, kCaption);
    }
}

// Inset frame around a field whose control covers (x, y, w, h).
void fieldFrame(cairo_t* cr, double x, double y, double w, double h) {
    set(cr, kEdge);
    cairo_set_line_width(cr, 1);
    // The line runs just outside the control: for x 10 and width 20 it fills columns 9 and 30,
    // while the control covers 10 to 29 and cannot hide it.
    cairo_rectangle(cr, x - 0.5, y - 0.5, w + 1, h + 1);
    cairo_stroke(cr);
}

// The scale on either side of a slider's slot at (x, y), 7 pixels wide.
void sliderScale(cairo_t* cr, int x, int y) {
    cairo_set_line_width(cr, 1);
    for (int k = 0; k <= 10; ++k) {
        const double ty = y + 3 + 6 * k + 0.5;  // handle centre positions, 6 px apart
        // Ticks 0, 5 and 10 are long and bright, the others short and dim.
        const double len = (k % 5 == 0) ? 4 : 2;
        set(cr, k % 5 == 0 ? kText : kDim);
        // Both sides leave a gap of 2 pixels to the slot: the left tick ends at x - 2, the right
        // one starts at x + 9, beyond the slot's 7 pixels.
        cairo_move_to(cr, x - 2 - len, ty);
        cairo_line_to(cr, x - 2, ty);
        cairo_move_to(cr, x + 9, ty);
        cairo_line_to(cr, x + 9 + len, ty);
        // Stroking inside the loop is necessary because cairo uses the colour set at the time of
        // the stroke; one stroke at the end would give all ticks the last colour.
        cairo_stroke(cr);
    }
}

// The lettering of one control: its caption centred on it, with the frame
// or scale its style asks for.
void letter(cairo_t* cr, const ivorel::PanelControl& c) {
    using ivorel::CaptionStyle;
    const ivorel::Caption& caption = c.caption;
    // The horizontal centre comes from the control's rectangle, while the baseline is taken from
    // the layout as an absolute height on the panel.
    const double cx = c.x + c.w / 2.0;
    switch (caption.style) {
        case CaptionStyle::None: break;
        case CaptionStyle::Button:
            font(cr, 8);
            fieldFrame(cr, c.x, c.y, c.w, c.h);
            centred(cr, caption.text, cx, caption.baseline, kText);
            break;
        case CaptionStyle::Field:
            font(cr, 9, true);
            centred(cr, caption.text, cx, caption.baseline, kCaption);
            fieldFrame(cr, c.x, c.y, c.w, c.h);
            break;
        case CaptionStyle::Slider:
            font(cr, 8);
            centred(cr, caption.text, cx, caption.baseline, kText);
            sliderScale(cr, c.x, c.y);
            break;
        case CaptionStyle::Knob:
        case CaptionStyle::SmallKnob:
            font(cr, caption.style == CaptionStyle::Knob ? 7.5 : 6.8);
            centred(cr, caption.text, cx, caption.baseline, kText);
            break;
    }
}

// Paints from back to front: the case, the white keys, then the black keys over their joints. The
// rectangle given is that of the keys; the case reaches 8 pixels beyond it at each side, 14 above
// and 6 below.
void drawKeyboard(cairo_t* cr, double x, double y, double w, double h) {
    const int whites = 21;
    const double kw = w / whites;
    // Case of the instrument.
    roundRect(cr, x - 8, y - 14, w + 16, h + 20, 6);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, y - 14, 0, y + h + 6);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.33, 0.20, 0.12);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.17, 0.10, 0.06);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    // The context holds its own reference to the pattern, so this gives up just the one held here;
    // leaving it out would leak a pattern.
    cairo_pattern_destroy(g);
    for (int i = 0; i < whites; ++i) {
        // Each key is one pixel narrower than its share of the width, so the case shows through as
        // the dividing line.
        cairo_rectangle(cr, x + i * kw + 0.5, y, kw - 1, h);
        cairo_pattern_t* k = cairo_pattern_create_linear(0, y, 0, y + h);
        cairo_pattern_add_color_stop_rgb(k, 0, 0.96, 0.93, 0.84);
        cairo_pattern_add_color_stop_rgb(k, 1, 0.80, 0.76, 0.66);
        cairo_set_source(cr, k);
        cairo_fill(cr);
        cairo_pattern_destroy(k);
    }
    // Tells whether a black key follows white key i, for an octave starting at C: none after the
    // third (E) and the seventh (B).
    static const bool black[7] = {true, true, false, true, true, true, false};
    for (int i = 0; i < whites - 1; ++i) {
        if (!black[i % 7]) continue;
        // The black key is centred on the joint between white keys i and i + 1: it starts 0.3 of a
        // key width before the joint and is 0.6 wide.
        cairo_rectangle(cr, x + (i + 1) * kw - kw * 0.3, y, kw * 0.6, h * 0.6);
        set(cr, {0.07, 0.07, 0.08});
        cairo_fill(cr);
    }
}

// Paints the whole panel in one pass, each layer covering what lies below it: ground, logo, rules,
// sections, the instrument picture and finally the lettering. Positions are panel pixels, so a
// section that moves needs its controls moved in the panel layout too.
void drawBackground(cairo_t* cr) {
    // Ground with a soft vertical shade.
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 544);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.14, 0.14, 0.16);
    cairo_pattern_add_color_stop_rgb(g, 1, kPanel.r, kPanel.g, kPanel.b);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    cairo_set_line_width(cr, 1);
    set(cr, kEdge);
    // The path runs half a pixel inside an area of 532 by 544, so the border fills its outermost
    // pixels.
    cairo_rectangle(cr, 0.5, 0.5, 531, 543);
    cairo_stroke(cr);

    // Maker's logo, top left: an emblem of three keys and the name.
    roundRect(cr, 10, 9, 20, 20, 4);
    set(cr, kCaption);
    cairo_fill(cr);
    for (int k = 0; k < 3; ++k) {
        set(cr, kPanel);
        // The three keys start at x 13, 18 and 23, each 4 wide with a pixel between them. The
        // middle one is 9 high instead of 14, which makes it look like a black key.
        cairo_rectangle(cr, 13 + 5 * k, 12, 4, 14 - (k == 1 ? 5 : 0));
        cairo_fill(cr);
    }
    font(cr, 17, true);
    set(cr, kCaption);
    cairo_move_to(cr, 35, 26);
    cairo_show_text(cr, "Kalvo");
    font(cr, 7);
    set(cr, kDim);
    cairo_move_to(cr, 36, 38);
    cairo_show_text(cr, "instruments");

    // The rules under the button row and under the program row.
    set(cr, kEdge);
    // The half pixel in y centres the line on pixel row 50; at a whole number it would blur over
    // two rows.
    cairo_move_to(cr, 10, 50.5);
    cairo_line_to(cr, 522, 50.5);
    cairo_stroke(cr);
    set(cr, kEdge);
    cairo_move_to(cr, 10, 100.5);
    cairo_line_to(cr, 522, 100.5);
    cairo_stroke(cr);

    // Upper row: pitch modulation, delays, ensemble.
    section(cr, 24, 106, 78, 120, "Pitch Mod");
    section(cr, 146, 106, 236, 120, "Delays");
    // The section captions left a 10 point bold font selected.
    font(cr, 9, true);
    centred(cr, "Left", 203.5, 128, kText);
    centred(cr, "Right", 328.5, 128, kText);
    set(cr, kEdge);
    // Column 264 is the middle of the delay section: 146 plus half of 236.
    cairo_move_to(cr, 264.5, 116);
    cairo_line_to(cr, 264.5, 220);
    cairo_stroke(cr);
    section(cr, 428, 106, 84, 120, "Ensemble");

    // Middle row: tune, the product logo over the instrument, filter.
    section(cr, 24, 232, 78, 120, "Tune");
    section(cr, 428, 232, 84, 120, "Filter");
    drawKeyboard(cr, 146, 306, 236, 38);
    font(cr, 40, true, "Liberation Serif", true);
    cairo_text_extents_t e;
    // Measured once, after the font is chosen, and used for both drawings, so the shadow keeps an
    // exact offset of 2 pixels right and down. The shadow comes first and the name covers it.
    cairo_text_extents(cr, "Ivorel", &e);
    set(cr, {0, 0, 0}, 0.5);
    cairo_move_to(cr, std::round(264 - e.x_advance / 2) + 2, 280 + 2);
    cairo_show_text(cr, "Ivorel");
    set(cr, kCaption);
    cairo_move_to(cr, std::round(264 - e.x_advance / 2), 280);
    cairo_show_text(cr, "Ivorel");
    font(cr, 8);
    centred(cr, "multisample instrument", 264, 293, kDim);

    // Lower row: effect LFO, volume, the two envelopes.
    section(cr, 24, 358, 168, 142, "Effect LFO");
    section(cr, 232, 358, 68, 142, "Volume");
    section(cr, 318, 358, 194, 66, "Amp Envelope");
    section(cr, 318, 428, 194, 72, "Filter Envelope");

    // Over the sections: the lettering of every control.
    for (const ivorel::PanelControl& c : ivorel::kPanelLayout) letter(cr, c);
}

// 105 frames of 18 x 18: the pointer turns from -135 to +135 degrees.
void drawKnobStrip(cairo_t* cr, int frames, int size) {
    for (int i = 0; i < frames; ++i) {
        const double y0 = i * size;
        const double c = size / 2.0;
        set(cr, kSection);
        cairo_rectangle(cr, 0, y0, size, size);
        cairo_fill(cr);
        // With size 18 this disc has radius 8.2 and the flat one drawn over it has radius 6, so
        // the shaded part remains as a rim.
        cairo_arc(cr, c, y0 + c, c - 0.8, 0, 2 * M_PI);
        cairo_pattern_t* g = cairo_pattern_create_linear(0, y0, 0, y0 + size);
        cairo_pattern_add_color_stop_rgb(g, 0, 0.42, 0.42, 0.46);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.12, 0.12, 0.14);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
        cairo_arc(cr, c, y0 + c, c - 3.0, 0, 2 * M_PI);
        set(cr, {0.22, 0.22, 0.25});
        cairo_fill(cr);
        // Zero degrees points straight up, because x takes the sine and y the negative cosine. Of
        // 105 frames, frame 0 points to the lower left, frame 52 gives -135 + 270 * 52 / 104 = 0,
        // and frame 104 points to the lower right.
        const double a = (-135.0 + 270.0 * i / (frames - 1)) * M_PI / 180.0;
        cairo_set_line_width(cr, 1.6);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        set(cr, kCaption);
        cairo_move_to(cr, c + std::sin(a) * 1.5, y0 + c - std::cos(a) * 1.5);
        // For size 18 the pointer runs from 1.5 to 7 pixels off the centre. The round cap adds
        // half the line width, 0.8, and still ends within the disc.
        cairo_line_to(cr, c + std::sin(a) * (c - 2.0), y0 + c - std::cos(a) * (c - 2.0));
        cairo_stroke(cr);
    }
}

// Two states stacked: released (or off) above, pressed (or on) below.
void drawButton(cairo_t* cr, int w, int h, bool led) {
    for (int s = 0; s < 2; ++s) {
        const double y0 = s * h;
        cairo_pattern_t* g = cairo_pattern_create_linear(0, y0, 0, y0 + h);
        // Released, the face goes from light to dark downwards; pressed, it starts darker and
        // brightens, so it looks sunken.
        const double top = s ? 0.22 : 0.42, bottom = s ? 0.30 : 0.26;
        cairo_pattern_add_color_stop_rgb(g, 0, top, top, top + 0.03);
        cairo_pattern_add_color_stop_rgb(g, 1, bottom, bottom, bottom + 0.03);
        cairo_rectangle(cr, 0, y0, w, h);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
        cairo_set_line_width(cr, 1);
        set(cr, s ? Rgb{0.10, 0.10, 0.11} : Rgb{0.58, 0.58, 0.60});
        // One line along the left and top edges, light when released and dark when pressed. The
        // line along the right and bottom edges takes the opposite shade, and that swap gives the
        // raised or sunken look.
        cairo_move_to(cr, 0.5, y0 + h - 1);
        cairo_line_to(cr, 0.5, y0 + 0.5);
        cairo_line_to(cr, w - 1, y0 + 0.5);
        cairo_stroke(cr);
        set(cr, s ? Rgb{0.50, 0.50, 0.52} : Rgb{0.08, 0.08, 0.09});
        cairo_move_to(cr, w - 0.5, y0 + 1);
        cairo_line_to(cr, w - 0.5, y0 + h - 0.5);
        cairo_line_to(cr, 1, y0 + h - 0.5);
        cairo_stroke(cr);
        if (led) {
            cairo_arc(cr, w / 2.0, y0 + h / 2.0, 3.0, 0, 2 * M_PI);
            if (s)
                set(cr, kAmber);
            else
                set(cr, {0.25, 0.17, 0.06});
            cairo_fill(cr);
        } else {
            set(cr, s ? kCaption : kDim);
            // Adding s moves the bar one pixel down in the pressed state.
            cairo_rectangle(cr, w / 2.0 - 6, y0 + h / 2.0 - 0.5 + s, 12, 1);
            cairo_fill(cr);
        }
    }
}

// Arrow buttons: dir +1 points right, -1 left.
void drawArrow(cairo_t* cr, int w, int h, int dir) {
    for (int s = 0; s < 2; ++s) {
        const double y0 = s * h;
        set(cr, s ? Rgb{0.36, 0.36, 0.40} : Rgb{0.22, 0.22, 0.25});
        cairo_rectangle(cr, 0, y0, w, h);
        cairo_fill(cr);
        set(cr, kEdge);
        cairo_set_line_width(cr, 1);
        cairo_rectangle(cr, 0.5, y0 + 0.5, w - 1, h - 1);
        cairo_stroke(cr);
        // The pressed arrow moves half a pixel right and down.
        const double cx = w / 2.0 + s * 0.5, cy = y0 + h / 2.0 + s * 0.5;
        set(cr, s ? kAmber : kCaption);
        // The tip lies 3 pixels from the centre towards dir and the base 2 pixels the other way,
        // so a dir of -1 mirrors the same triangle.
        cairo_move_to(cr, cx + dir * 3.0, cy);
        cairo_line_to(cr, cx - dir * 2.0, cy - 3.5);
        cairo_line_to(cr, cx - dir * 2.0, cy + 3.5);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
}

void drawSlot(cairo_t* cr, int w, int h) {
    set(cr, kSection);
    cairo_paint(cr);
    set(cr, {0.05, 0.05, 0.06});
    // The groove leaves one column free on either side, where the section colour painted before
    // stays visible.
    cairo_rectangle(cr, 1, 0, w - 2, h);
    cairo_fill(cr);
    set(cr, kEdge);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 1.5, 0.5, w - 3, h - 1);
    cairo_stroke(cr);
}

void drawHandle(cairo_t* cr, int w, int h) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.98, 0.95, 0.86);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.70, 0.66, 0.56);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    set(cr, {0.2, 0.2, 0.2});
    // The halves cancel out and h / 2 is an integer division, so the mark fills one whole pixel
    // row: row 4 for a height of 9.
    cairo_rectangle(cr, 0, h / 2 - 0.5 + 0.5, w, 1);
    cairo_fill(cr);
}

// A level strip of 71 frames of 35 x 27 (kept in the block, not shown on the panel).
void drawMeterStrip(cairo_t* cr, int w, int frames, int fh) {
    for (int i = 0; i < frames; ++i) {
        const double y0 = i * fh;
        set(cr, kSection);
        cairo_rectangle(cr, 0, y0, w, fh);
        cairo_fill(cr);
        // Integer division lights one more cell every 7 frames when there are 71: frame 6 lights
        // none, frame 7 one, frame 69 nine and frame 70 all ten.
        const int lit = i * 10 / (frames - 1);
        for (int k = 0; k < 10; ++k) {
            set(cr, k < lit ? (k >= 8 ? Rgb{0.9, 0.3, 0.2} : kAmber) : Rgb{0.2, 0.2, 0.22});
            // The last cell starts at 2 + 9 * 3.1 = 29.9 and ends at 32.1, which fits a width of
            // 35.
            cairo_rectangle(cr, 2 + k * 3.1, y0 + 8, 2.2, fh - 16);
            cairo_fill(cr);
        }
    }
}

// Write callback for cairo's PNG stream. Cairo may deliver the image in several pieces, so each
// one is appended to the vector that closure points to.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<unsigned char>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Fontconfig keeps its configuration until the process ends; leak checks of
// sanitizer builds are told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

static bool writeFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write, and a failed close counts as an error because
    // buffered bytes may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

// Bytes are put out low end first, as bitmap files require, whatever the byte order of the
// machine: 0x1234 becomes 34 12. put32 builds on this with the low half first.
static void put16(std::string& b, unsigned v) {
    b += static_cast<char>(v & 0xff);
    b += static_cast<char>((v >> 8) & 0xff);
}
static void put32(std::string& b, unsigned long v) {
    put16(b, v & 0xffff);
    put16(b, (v >> 16) & 0xffff);
}

// A 24-bit uncompressed bitmap file (bottom-up rows padded to 4 bytes) with
// the pixels of the RGB24 surface.
static bool writeBmp(cairo_surface_t* s, const std::string& path) {
    // Cairo requires a flush before the pixel memory is read directly, as drawing may still be
    // pending.
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    // Rounds up to a multiple of 4: a width of 35 needs 105 bytes and gets 108.
    const unsigned long rowBytes = (static_cast<unsigned long>(w) * 3 + 3) & ~3ul;
    const unsigned long pixelBytes = rowBytes * static_cast<unsigned long>(h);
    std::string b;
    b += "BM";
    // The fields must follow in exactly this order. First the file header of 14 bytes: the mark,
    // the file size, a reserved zero and the offset of the pixels, 54. Then comes the information
    // header of 40 bytes.
    put32(b, 14 + 40 + pixelBytes);
    put32(b, 0);
    put32(b, 14 + 40);
    put32(b, 40);
    put32(b, static_cast<unsigned long>(w));
    // A positive height declares that the bottom row comes first, which the loop below relies on.
    put32(b, static_cast<unsigned long>(h));
    put16(b, 1);
    put16(b, 24);
    put32(b, 0);  // BI_RGB
    put32(b, pixelBytes);
    put32(b, 2835);  // 72 dpi
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    for (int y = h - 1; y >= 0; --y) {
        // Rows are found through the stride, since cairo may make them longer than 4 * w bytes.
        const unsigned char* row = data + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < w; ++x) {
            uint32_t v;
            // Cairo keeps an RGB24 pixel as a 32-bit number in the machine's byte order, with red
            // in bits 16 to 23 and blue lowest. Reading it as a number and taking the low byte
            // first gives blue, green, red, the order of the bitmap format.
            std::memcpy(&v, row + 4 * x, 4);
            b += static_cast<char>(v & 0xff);
            b += static_cast<char>((v >> 8) & 0xff);
            b += static_cast<char>((v >> 16) & 0xff);
        }
        for (unsigned long pad = static_cast<unsigned long>(w) * 3; pad < rowBytes; ++pad) b += '\0';
    }
    return writeFile(path, b);
}

// Returns 2 when the folder argument is missing, 1 when a file cannot be written and 0 on success.
// The output folder must already exist, since opening a file does not create it.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    std::string source =
        "// Generated by ivorel_artgen: the editor's bitmaps as PNG bytes.\n"
        "#include \"resources/EditorArtwork.h\"\n\nnamespace ivorel {\nnamespace {\n";
    // Collected apart from the source text, because the arrays must be defined before the table
    // that names them.
    std::string table;
    // The same images as 24-bit bitmap resources for the Windows build.
    std::string rc = "// Generated by ivorel_artgen: the editor's bitmaps as resources.\n";
    for (const ivorel::ArtworkSize& a : ivorel::kArtworkSizes) {
        const int id = a.id, w = a.width, h = a.height;
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cairo_t* cr = cairo_create(s);
        switch (a.id) {
            case ivorel::kArtBackground: drawBackground(cr); break;
            // Knob frames are square, so the image width serves as the frame size.
            case ivorel::kArtKnobStrip: drawKnobStrip(cr, ivorel::kKnobFrames, w); break;
            case ivorel::kArtMeterStrip: drawMeterStrip(cr, w, 71, 27); break;
            case ivorel::kArtLearnButton: drawButton(cr, w, h / 2, true); break;
            case ivorel::kArtNameArrow:
            case ivorel::kArtPatchRightArrow:
            case ivorel::kArtSampleSetRightArrow:
            case ivorel::kArtEffectRightArrow:
            case ivorel::kArtShapeRightArrow: drawArrow(cr, w, h / 2, +1); break;
            case ivorel::kArtPatchLeftArrow:
            case ivorel::kArtSampleSetLeftArrow:
            case ivorel::kArtEffectLeftArrow:
            case ivorel::kArtShapeLeftArrow: drawArrow(cr, w, h / 2, -1); break;
            case ivorel::kArtMarker:
                set(cr, kSection);
                cairo_paint(cr);
                set(cr, kCaption);
                cairo_move_to(cr, 4.5, 2);
                cairo_line_to(cr, 8, 10);
                cairo_line_to(cr, 1, 10);
                cairo_close_path(cr);
                cairo_fill(cr);
                break;
            case ivorel::kArtSliderSlot:
            case ivorel::kArtWideSlot: drawSlot(cr, w, h); break;
            case ivorel::kArtSliderHandle: drawHandle(cr, w, h); break;
            // An image number without a case of its own gets this button, so a new picture of
            // another kind needs a case above.
            default: drawButton(cr, w, h / 2, false); break;  // the plain buttons
        }
        cairo_destroy(cr);
        // The context is finished, but the surface lives on until it has been written as PNG, as
        // BMP and into memory.
        cairo_surface_flush(s);
        char name[64];
        std::snprintf(name, sizeof name, "/bitmap%d.png", id);
        if (cairo_surface_write_to_png(s, (out + name).c_str()) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "cannot write %s%s\n", out.c_str(), name);
            return 1;
        }
        if (!writeBmp(s, out + "/bitmap" + std::to_string(id) + ".bmp")) {
            std::fprintf(stderr, "cannot write %s/bitmap%d.bmp\n", out.c_str(), id);
            return 1;
        }
        // The folder goes into the script as it was given, so a relative one stays relative there.
        rc += std::to_string(id) + " BITMAP \"" + out + "/bitmap" + std::to_string(id) + ".bmp\"\n";
        std::vector<unsigned char> png;
        cairo_surface_write_to_png_stream(s, appendBytes, &png);
        cairo_surface_destroy(s);

        char line[96];
        std::snprintf(line, sizeof line, "const unsigned char kBitmap%d[%zu] = {", id, png.size());
        source += line;
        for (std::size_t i = 0; i < png.size(); ++i) {
            // A line break after 24 numbers keeps the generated lines short.
            if (i % 24 == 0) source += "\n   ";
            std::snprintf(line, sizeof line, " %u,", png[i]);
            source += line;
        }
        source += "\n};\n";
        std::snprintf(line, sizeof line, "    {%d, kBitmap%d, sizeof kBitmap%d},\n", id, id, id);
        table += line;
    }
    // The arrays stay in the unnamed namespace, which is closed before the table so that the table
    // itself is declared in ivorel.
    source += "}  // namespace\n\nconst ArtworkImage kEditorArtwork[] = {\n" + table +
              "};\nconst std::size_t kEditorArtworkCount = sizeof kEditorArtwork / sizeof kEditorArtwork[0];\n\n"
              "}  // namespace ivorel\n";
    if (!writeFile(out + "/EditorArtwork.rc", rc)) {
        std::fprintf(stderr, "cannot write %s/EditorArtwork.rc\n", out.c_str());
        return 1;
    }
    // This source is written last: a failure with an earlier picture or the script returns before
    // the file is opened, so its previous content is not replaced.
    const std::string path = out + "/EditorArtwork.cpp";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    const bool ok = std::fwrite(source.data(), 1, source.size(), f) == source.size();
    return (std::fclose(f) == 0 && ok) ? 0 : 1;
}
